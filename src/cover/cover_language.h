#pragma once

#include "core/language_table.h"
#include "cover/cover_fields.h"

#include <QString>

namespace lumi::cover {

// The words beside a cover's fields in the language the table holds; English for a word the
// language file lacks.
CoverLabels CoverLabelsIn(LanguageTable& table);

// "and %1 more" in the language the table holds, for the recipients a line leaves out.
QString CoverMoreFormatIn(LanguageTable& table);

} // namespace lumi::cover
