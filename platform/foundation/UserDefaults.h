#pragma once
// User defaults: persistent key-value stores of property-list values.
//
// Each domain is one XML property-list file under $XDG_CONFIG_HOME (~/.config when unset):
// the standard store's domain is named after the main bundle's identifier (or the executable), a
// suite after its suite name. Values keep their property-list types. Every change is written
// through at once (atomic replace); a file another process replaced or changed (told by its
// device and inode as well as its time and size) is read again on the next access, so two
// processes sharing a suite see each other's writes eventually.
//
// Writers of one domain are serialised across processes by an advisory lock on "<file>.lock"
// beside its file, held while the file is read again, the changes put on what it holds and the
// new file renamed into place: no key any process set is lost to another's write. A lock that
// cannot be had (the lock file cannot be made or opened, or is no regular file: a FIFO, a folder,
// a symbolic link) is said in a line on standard output.
//
// A change waits in memory until a write that holds it has succeeded; reads answer it meanwhile,
// and each access tries the write again. So a file that cannot be read for now (no descriptor
// left, no permission, a failing disk, no regular file) is not taken for an empty one and never
// written over: the store answers what it last knew (nothing, at first) with its changes, says
// once in a line that it keeps them in memory (again only after a read that worked), and writes
// them with the file's settings once it can be read. A write that fails (a full disk) is said in
// a line and loses nothing.
//
// Of two processes' changes of one key the later one wins, whether or not the earlier could be
// written at once: a waiting change remembers when it was made (on the realtime clock, which file
// times come from) and what this store last knew the file to hold for its key. When the file is
// read again (at an access, and under the lock before a write) and holds something else for the
// key (a real that is not a number is no other value than another such), and was modified after
// the change was made, another process changed the key later: the waiting change (a removal too)
// leaves the list and the store answers the file's value. Otherwise the change goes on top of
// what the file holds. A file written within one tick of the file clock after the change may not
// count as later; the change made here then wins.
//
// A file that holds no settings (a damaged one) is kept aside as "<name>.damaged-<n>.plist",
// said in a line on standard output, before a new file is written: the domain's file itself, or,
// when that is a symbolic link, the file at the end of its links, renamed beside itself (the
// links stay, and the new file is written through them). The new file takes the mode of the one
// kept aside, whichever process writes it: a file written where there is none takes the mode of
// the newest damaged file kept aside beside it.
//
// A writer holding the lock removes the temporary files that writes of the domain's file killed
// before their rename left behind, once nothing has written them for ten minutes.
//
// A value the file could not hold (a NUL character, a date outside the format's range), or one
// that would make the file as a whole more than its reader takes (more values or bytes than
// PropertyList reads), is refused when set, with a line naming the key and the reason, and
// nothing is stored. It is judged beside what the store knows of the file: a change that turns
// out too much once the file is read (it could not be read when the change was made, or another
// process has added to it since) is dropped then, with the same line, and the others are written.

#include "platform/foundation/PropertyList.h"

#include <QUrl>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class UserDefaults {
public:
    // The process's standard store; always the same object. [any thread but the render thread]
    static std::shared_ptr<UserDefaults> standardUserDefaults();
    // A new store object for the suite `suiteName`; objects of the same suite share their values.
    // None when the name cannot name a file (empty, a path separator, NUL, or a leading dot).
    // [any thread]
    static std::shared_ptr<UserDefaults> initWithSuiteName(const std::string& suiteName);

    // Adds a suite to this store's search list (once): reads then also find keys that only the
    // suite holds, while writes still go to this store's own domain. [any thread]
    void addSuiteNamed(const std::string& suiteName);

    // Typed writes; an absent value removes the key. Each writes the domain's file (waiting for
    // another process's write to end); a value the file cannot hold is refused with a line.
    void setObject(std::optional<PropertyList> value, const std::string& key); // [any thread but the render thread]
    void setValue(std::optional<std::string> value, const std::string& key);   // [any thread but the render thread]
    void setInteger(std::int64_t value, const std::string& key);               // [any thread but the render thread]
    void setFloat(float value, const std::string& key);                        // [any thread but the render thread]
    void setBool(bool value, const std::string& key);                          // [any thread but the render thread]
    void setURL(std::optional<QUrl> value, const std::string& key);            // [any thread but the render thread]
    void removeObjectForKey(const std::string& key);                           // [any thread but the render thread]

    // Typed reads through the search list, converted as the platform converts them: numbers and
    // numeric texts read as numbers, numbers read as texts; a missing key gives none, 0 or false.
    // Each may read the file again, and write changes still waiting.
    std::optional<PropertyList> objectForKey(const std::string& key) const; // [any thread but the render thread]
    std::optional<std::string> stringForKey(const std::string& key) const;  // [any thread but the render thread]
    std::int64_t integerForKey(const std::string& key) const;               // [any thread but the render thread]
    float floatForKey(const std::string& key) const;                        // [any thread but the render thread]
    bool boolForKey(const std::string& key) const;                          // [any thread but the render thread]
    // A stored URL text, or a file URL for a stored absolute path (with ~ expanded).
    std::optional<QUrl> URLForKey(const std::string& key) const; // [any thread but the render thread]

    // Everything visible through this store: its own domain, then the suites' other keys.
    // [any thread but the render thread]
    PropertyList::Dictionary dictionaryRepresentation() const;

    // The file that holds a domain. [any thread]
    static std::filesystem::path fileForDomain(const std::string& domainName);

    class Domain;

private:
    explicit UserDefaults(std::shared_ptr<Domain> domain);
    std::vector<std::shared_ptr<Domain>> searchList() const;

    std::shared_ptr<Domain> domain_;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Domain>> suites_;
};

} // namespace platform
