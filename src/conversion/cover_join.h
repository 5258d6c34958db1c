#pragma once

#include "conversion/entry_conversion.h"

#include <optional>
#include <string>

namespace lumi {

// The name of a fax document with a cover page in front: "<base>_res__<pages + 1>.tif" beside
// "<base>_res__<pages>.tif", so the page count that travels in the name counts the cover. Nothing
// when document is not named that way.
std::optional<std::string> CoverDocumentName(const std::string& document);

// Joins the one-page TIFF coverPage in front of every page of document into output (made anew,
// private to the user) with tiffcp, coded as Group 3 2-D like every fax document. True only
// when output then holds the document's pages plus one, each whole; otherwise output is removed.
bool JoinCoverPage(const std::string& coverPage, const std::string& document,
                   const std::string& output, const std::string& tiffcp,
                   const ChildRunner& run = {});

} // namespace lumi
