#pragma once

#include <QIcon>

namespace lumi {

// The program's own icons, built into the program. Each falls back to a theme icon should its
// pictures be missing.
QIcon ApplicationIcon();
QIcon ContactBookIcon();
QIcon MassFaxIcon();
// The marks of a contact book row: edit the contact, delete it.
QIcon ContactEditIcon();
QIcon ContactDeleteIcon();

} // namespace lumi
