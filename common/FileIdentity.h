// The identity of an existing file: its device and inode. Two names of one file (a link, another
// spelling of the path) or a name and an open descriptor compare equal, so a program can refuse
// to write an output over a file it reads.
#ifndef COMMON_FILEIDENTITY_H
#define COMMON_FILEIDENTITY_H

#include <sys/types.h>

#include <string>

struct stat;

class FileIdentity {
public:
    // The file a path names (links followed); unknown when it does not exist.
    static FileIdentity OfPath(const std::string& path);
    // The file an open descriptor refers to (standard input is 0); unknown when it is closed.
    static FileIdentity OfDescriptor(int descriptor);

    bool Known() const { return m_known; }
    // A regular file, the only kind whose content an output could overwrite.
    bool IsRegularFile() const { return m_known && m_regular; }
    // Both known and the same file.
    bool SameFileAs(const FileIdentity& other) const;

private:
    static FileIdentity FromStat(const struct stat& info);

    bool m_known = false;
    bool m_regular = false;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};

#endif
