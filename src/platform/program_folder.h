#pragma once

#include <string>
#include <string_view>

namespace lumi {

// The folder that holds the program's resources (lang.ini, images/) and from which a settings
// file left behind is taken over, for a program in moduleFolder (ending with '/'):
//  - the module folder itself when lang.ini lies there (the build tree puts everything together);
//  - <prefix>/share/lumidesk/ when the program is <prefix>/bin/NAME or a helper program
//    <prefix>/libexec/lumidesk/NAME and that folder exists (an installation under any prefix);
//  - else the module folder.
// Decided from the files present, not from a prefix fixed at build time, so a package can be
// unpacked anywhere. Empty when moduleFolder is empty.
std::u16string ProgramFolder(std::u16string_view moduleFolder);

} // namespace lumi
