#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace lumi {

// Names of the files a conversion makes. Paths are UTF-8.

// The work base of this running instance: "<profile>/tosend-<pid>". Each instance has its own, so
// two print jobs converted at once never share entry documents or final documents.
std::string WorkBasePath(const std::string& profileFolder, pid_t pid);

// "<image>_<k>": the BMP strip of page k of an entry's image.
std::string PageStripName(const std::string& imagePath, std::uint32_t k);
// "<image>_<k>.tif": the page TIFF of page k.
std::string PageTiffName(const std::string& imagePath, std::uint32_t k);
// "<base>_res_<e>.tif": the document of entry e.
std::string EntryDocumentName(const std::string& workBase, std::int64_t entry);
// "<base>_res__<total>.tif": the final document, its page count in its name.
std::string FinalDocumentName(const std::string& workBase, std::int64_t total);

// True when path names a final document of this process's work base (any profile folder): the
// only document the exit clean-up may delete.
bool IsOwnFinalDocument(std::u16string_view path);

// The folder part of a path (up to its last '/'), resolved to its real path; empty when it
// cannot be resolved.
std::string RealFolderOf(const std::string& path);

} // namespace lumi
