// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "Generate List": from the two folders, or the two file lists, to the snippet. The window and
// vellumark-snippet both go through here, so they stop for the same problems with the same
// sentences.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_list.h"
#include "snippet/snippet_options.h"

namespace vellumark {

enum class SnippetProblem {
    kThumbnailFolderMissing,
    kPictureFolderMissing,
    kThumbnailFolderUnreadable,
    kPictureFolderUnreadable,
    kFileCountsDiffer,
};

// A name for diagnostics and test output.
std::string_view ToText(SnippetProblem problem);

// What the user is told, in the program's words.
std::string_view UserSentence(SnippetProblem problem);

// The snippet text (CR LF line ends), or why there is none.
struct MadeSnippet {
    std::string text;
    std::optional<SnippetProblem> problem;
    // With ThumbnailSizes: the thumbnails whose size could not be read, which got no size in
    // the snippet.
    std::vector<std::string> unsized_thumbnails;
};

// What the user is told about thumbnails whose size could not be read (at most a few named).
std::string UnsizedThumbnailsSentence(const std::vector<std::string>& thumbnails);

// Orders both lists as the options ask (they keep that order, also for later calls with no
// sort asked) and writes the snippet; stops, leaving the lists alone, when their lengths differ.
// The options for large galleries read what they need from the files here: the pictures'
// dates taken and captions, the thumbnails' sizes. The date order comes after the orders by
// path and keeps every thumbnail with the picture it pairs with at that point. With
// `facts_records_folder`, the sizes and dates of files unchanged since an earlier run come from
// the records kept there (see jpeg_facts_record.h) rather than from the files.
MadeSnippet MakeSnippet(FileList& thumbnails, FileList& pictures, const SnippetOptions& options,
                        const std::string& facts_records_folder = {});

// Lists the JPEG files of both folders and makes their snippet; stops when a folder is missing
// or cannot be read (the thumbnails' first) or the counts differ.
MadeSnippet MakeSnippetFromFolders(const std::string& thumbnails_folder,
                                   const std::string& pictures_folder,
                                   const SnippetOptions& options,
                                   const std::string& facts_records_folder = {});

// The same, also giving the two lists in the order the snippet names them (as far as they
// were read when there is a problem): publishing sends exactly those files.
MadeSnippet MakeSnippetFromFolders(const std::string& thumbnails_folder,
                                   const std::string& pictures_folder,
                                   const SnippetOptions& options, FileList& thumbnails,
                                   FileList& pictures,
                                   const std::string& facts_records_folder = {});

}  // namespace vellumark
