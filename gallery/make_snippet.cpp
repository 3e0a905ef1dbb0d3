// SPDX-License-Identifier: GPL-3.0-or-later
#include "gallery/make_snippet.h"

#include "core/path_parts.h"
#include "core/usable_cores.h"
#include "gallery/find_files.h"
#include "gallery/jpeg_facts_of_each.h"
#include "gallery/jpeg_facts_record.h"
#include "snippet/generate_snippet.h"
#include "snippet/sort_file_lists.h"

namespace vellumark {

// Turns paired lists of thumbnails and pictures into snippet text, or into a problem with its
// wording. The folder functions list both folders side by side and pass the lists to MakeSnippet,
// which compares their lengths, sorts them, reads the dates, captions and sizes asked for, and
// generates the lines. Index i means the same pair in both lists and in PairFacts, so facts are
// either read after the last reordering or moved along with it. Readers may deliver from several
// threads, so the places they write to are sized beforehand.
std::string_view ToText(SnippetProblem problem) {
    switch (problem) {
        case SnippetProblem::kThumbnailFolderMissing:
            return "thumbnail folder missing";
        case SnippetProblem::kPictureFolderMissing:
            return "picture folder missing";
        case SnippetProblem::kThumbnailFolderUnreadable:
            return "thumbnail folder unreadable";
        case SnippetProblem::kPictureFolderUnreadable:
            return "picture folder unreadable";
        case SnippetProblem::kFileCountsDiffer:
            return "file counts differ";
    }
    return "unknown snippet problem";
}

std::string_view UserSentence(SnippetProblem problem) {
    switch (problem) {
        case SnippetProblem::kThumbnailFolderMissing:
            return "Thumbnail directory doesn't exist.";
        case SnippetProblem::kPictureFolderMissing:
            return "Picture directory doesn't exist.";
        case SnippetProblem::kThumbnailFolderUnreadable:
            return "Thumbnail directory can't be read.";
        case SnippetProblem::kPictureFolderUnreadable:
            return "Picture directory can't be read.";
        case SnippetProblem::kFileCountsDiffer:
            return "Amount of files differ!\nInterrupted.";
    }
    // Reached only by a value that is none of the enumerators, since each case above returns.
    return "Unexpected failure";
}

namespace {

bool SortsByDate(const SnippetOptions& options) {
    return options.SortByDateAscending || options.SortByDateDescending;
}

// The record of the facts `wanted` of the folder of `files`' first, under `records_folder`.
std::string RecordOf(const FileList& files, JpegFactsWanted wanted,
                     const std::string& records_folder) {
    if (files.empty() || records_folder.empty()) return {};
    // The first file stands for the whole list. Files from other folders would share its record,
    // where they are still told apart by device and inode. A bare name such as "a.jpg" has no
    // folder part and lies in the current folder, ".".
    const std::string_view folder = FolderPart(files.front());
    return JpegFactsRecordPath(records_folder, folder.empty() ? "." : std::string(folder), wanted);
}

// Orders the pairs by date when asked, and reads the captions on the way if they are wanted.
void OrderByDate(FileList& thumbnails, FileList& pictures, const SnippetOptions& options,
                 const std::string& records_folder, PairFacts& facts) {
    // Wanting captions as well makes JpegFactsRecordPath give an empty path, so the dates are then
    // read from the files too.
    const JpegFactsWanted wanted{.date_taken = true, .caption = options.AltFromCaptions};
    // Full size before the read starts: workers may call the sink at the same time, and each call
    // writes the elements of its own index, so no lock is needed. Growing the vectors inside the
    // sink would break that.
    std::vector<std::optional<DateKey>> dates(pictures.size());
    if (wanted.caption) facts.captions.resize(pictures.size());
    ReadJpegFactsOfEach(pictures, wanted, RecordOf(pictures, wanted, records_folder),
                        [&](std::size_t i, JpegFacts&& read) {
                            dates[i] = read.date_taken;
                            if (wanted.caption) facts.captions[i] = std::move(read.caption);
                        });
    // Descending wins when both date options are set, as the ascending argument is then false.
    const std::vector<std::size_t> order =
        DateOrder(pictures, dates, !options.SortByDateDescending);
    // One order for all three: the captions were stored by the positions before this sort, so
    // leaving one list out would attach them to other pairs.
    Reorder(thumbnails, order);
    Reorder(pictures, order);
    Reorder(facts.captions, order);
}

// Passes no record path, since a record cannot answer for captions; each picture is read again on
// every call.
void ReadCaptions(const FileList& pictures, PairFacts& facts) {
    facts.captions.resize(pictures.size());
    ReadJpegFactsOfEach(pictures, {.caption = true}, {}, [&](std::size_t i, JpegFacts&& read) {
        facts.captions[i] = std::move(read.caption);
    });
}

// Stores sizes by the thumbnails' present positions, so it must run after the last reordering.
void ReadThumbnailSizes(const FileList& thumbnails, const std::string& records_folder,
                        PairFacts& facts, std::vector<std::string>& unsized) {
    constexpr JpegFactsWanted kSize{.size = true};
    facts.thumbnail_sizes.resize(thumbnails.size());
    ReadJpegFactsOfEach(
        thumbnails, kSize, RecordOf(thumbnails, kSize, records_folder),
        [&](std::size_t i, JpegFacts&& read) { facts.thumbnail_sizes[i] = read.size; });
    // Gathered after the read rather than in the sink, where several workers could append at once.
    // This also keeps the names in list order.
    for (std::size_t i = 0; i < thumbnails.size(); ++i) {
        if (!facts.thumbnail_sizes[i]) unsized.push_back(thumbnails[i]);
    }
}

}  // namespace

std::string UnsizedThumbnailsSentence(const std::vector<std::string>& thumbnails) {
    constexpr std::size_t kNamed = 5;
    std::string sentence = "The size of " + std::to_string(thumbnails.size()) +
                           (thumbnails.size() == 1 ? " thumbnail" : " thumbnails") +
                           " could not be read; they have no width and height in the list:";
    // Names at most five: 5 thumbnails are all named with no dots, 7 give five names and then
    // "...".
    for (std::size_t i = 0; i < thumbnails.size() && i < kNamed; ++i)
        sentence.append("\n").append(thumbnails[i]);
    if (thumbnails.size() > kNamed) sentence.append("\n...");
    return sentence;
}

MadeSnippet MakeSnippet(FileList& thumbnails, FileList& pictures, const SnippetOptions& options,
                        const std::string& facts_records_folder) {
    // Checked before any sort, because everything below pairs the lists by index.
    if (thumbnails.size() != pictures.size()) return {{}, SnippetProblem::kFileCountsDiffer, {}};
    ApplySortOptions(thumbnails, pictures, options);
    PairFacts facts;
    // OrderByDate fetches the captions in the same read as the dates, so ReadCaptions runs only
    // without a date sort; otherwise the pictures would be read twice.
    if (SortsByDate(options)) {
        OrderByDate(thumbnails, pictures, options, facts_records_folder, facts);
    } else if (options.AltFromCaptions) {
        ReadCaptions(pictures, facts);
    }
    MadeSnippet made;
    if (options.ThumbnailSizes) {
        ReadThumbnailSizes(thumbnails, facts_records_folder, facts, made.unsized_thumbnails);
    }
    made.text = JoinSnippetLines(GenerateSnippet(thumbnails, pictures, options, facts));
    return made;
}

// For callers that need no lists: the two made here are dropped on return.
MadeSnippet MakeSnippetFromFolders(const std::string& thumbnails_folder,
                                   const std::string& pictures_folder,
                                   const SnippetOptions& options,
                                   const std::string& facts_records_folder) {
    FileList thumbnails;
    FileList pictures;
    return MakeSnippetFromFolders(thumbnails_folder, pictures_folder, options, thumbnails, pictures,
                                  facts_records_folder);
}

MadeSnippet MakeSnippetFromFolders(const std::string& thumbnails_folder,
                                   const std::string& pictures_folder,
                                   const SnippetOptions& options, FileList& thumbnails,
                                   FileList& pictures, const std::string& facts_records_folder) {
    // Both folders are checked before either is listed, so a missing one stops the run with the
    // caller's lists untouched.
    if (!IsExistingDirectory(thumbnails_folder)) {
        return {{}, SnippetProblem::kThumbnailFolderMissing, {}};
    }
    if (!IsExistingDirectory(pictures_folder))
        return {{}, SnippetProblem::kPictureFolderMissing, {}};
    // Side by side: listing a large folder is most of a run with no option that reads files.
    std::optional<FileList> read_thumbnails;
    std::optional<FileList> read_pictures;
    {
        // The block's end joins the thread, so read_pictures is complete before it is tested
        // below. `placement` is declared first and so outlives the thread it starts.
        const HelperPlacement placement;
        // The helper writes read_pictures and this thread writes read_thumbnails; neither touches
        // the other's result until the join.
        const std::jthread pictures_lister =
            placement.Start(1, [&] { read_pictures = ReadFolderFiles(pictures_folder); });
        read_thumbnails = ReadFolderFiles(thumbnails_folder);
    }
    if (!read_thumbnails) return {{}, SnippetProblem::kThumbnailFolderUnreadable, {}};
    if (!read_pictures) return {{}, SnippetProblem::kPictureFolderUnreadable, {}};
    // Handed to the caller before the snippet is made, so both lists are filled even when
    // MakeSnippet then stops because the counts differ.
    thumbnails = std::move(*read_thumbnails);
    pictures = std::move(*read_pictures);
    return MakeSnippet(thumbnails, pictures, options, facts_records_folder);
}

}  // namespace vellumark
