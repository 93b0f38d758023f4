#pragma once
// Replaces a set of files of one folder as one commit: after a crash or a kill at any moment the
// folder holds either every old file or every new one, never a mix (a rule table whose
// TOUCHE_INP.CFG and TOUCHE_OUT.CFG come from different saves pairs patterns with the wrong
// replacements).
//
// The commit writes every new file beside its target under "<name>.CVNEW" (synced to disk),
// then the marker CORVANE_COMMIT.PENDING that lists the renames, then renames each new file over
// its target (or removes a target the set drops), then removes the marker. recover() runs before
// the folder is read: a marker means the renames were decided, so it finishes them; new files
// without a marker were never decided, so it drops them; and it removes the program's own
// leftover temporary files.
//
// Used by the configuration save, the set switch and the restore; the button set and the
// questionnaire file can take part in the same way.
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class DebugLog;

class FileSetCommit {
public:
    // One file of the set: a plain name in the folder (matched to an existing file without
    // regard to case) and its new bytes; no bytes removes the file.
    struct File {
        std::string name;
        std::optional<std::string> bytes;
    };

    struct Result {
        bool ok = true;
        std::string failedName; // the file whose new copy could not be written
        QString error;          // why
    };

    // Test seams. `writer` writes one new file whole (the default syncs it to disk); `stopAfter`
    // ends the commit after that many file-system steps (each new file, the marker, each rename,
    // the marker's removal count one) and leaves the folder as a kill at that moment would.
    struct Options {
        std::function<bool(const QString& path, std::string_view bytes, QString* error)> writer;
        std::optional<int> stopAfter;
    };

    static constexpr const char* kMarkerName = "CORVANE_COMMIT.PENDING";
    static constexpr const char* kNewSuffix = ".CVNEW";

    // Writes the set into the folder (a local path). A new file that cannot be written ends the
    // commit before anything is replaced: the new copies are removed, the old files stay, and the
    // result names the file. A failed rename after the marker is finished by the next recover().
    // Each new copy is created afresh (a stale entry at its name removed first) without
    // following links, so nothing is written through a link planted at a name.
    static Result commit(const QString& folder, const std::vector<File>& files, const Options& options = {});

    // The commit in two halves, for a caller that must act between them (the set switch removes
    // the old buttons only once the incoming set is in place beside its targets): stage() writes
    // every new copy and changes nothing else; finish() checks that every copy is still there,
    // then writes the marker and renames; drop() removes the copies instead. A failed stage()
    // leaves nothing staged.
    struct Staged {
        struct Entry {
            bool remove = false;
            QString name;
        };
        QString folder;
        std::vector<Entry> entries;
        std::vector<QString> written; // the new copies
        int done = 0;                 // file-system steps so far (Options::stopAfter)
    };
    static Result stage(const QString& folder, const std::vector<File>& files, Staged& staged,
                        const Options& options = {});
    static Result finish(Staged& staged, const Options& options = {});
    static void drop(Staged& staged);

    // Finishes or drops an interrupted commit of the folder and removes leftover temporary files:
    // every "*.CVNEW", and the temporary files ("<name>.CVTMP-XXXXXX") that an atomic
    // single-file write (a skin, a picture, the dump) leaves when it is killed. Nothing else is
    // touched. Returns true when it found an interrupted commit. A marker that cannot be read
    // whole (a FIFO, a device or a folder at its name, past the byte bound) is told (debugger
    // list, error output), left as it stands and decides nothing.
    static bool recover(const QString& folder, DebugLog* debug = nullptr);

    // The name of an existing entry of the folder that equals `name` without regard to case,
    // or `name` itself.
    static QString existingSpelling(const QString& folder, const QString& name);
};

} // namespace corvane
