/*
 * Looks up the tiffcp program through FindProgram and returns its path as UTF-8 text.
 */
#include "conversion_test_support.h"

#include "platform/module_folder.h"
#include "platform/unicode.h"

namespace lumi::test {

std::string TiffcpPath() {
    return Utf16ToUtf8(FindProgram(u"", "tiffcp"));
}

} // namespace lumi::test
