#include "FileIdentity.h"

#include <sys/stat.h>

FileIdentity FileIdentity::FromStat(const struct stat& info)
{
    FileIdentity id;
    id.m_known = true;
    id.m_regular = S_ISREG(info.st_mode);
    id.m_device = info.st_dev;
    id.m_inode = info.st_ino;
    return id;
}

FileIdentity FileIdentity::OfPath(const std::string& path)
{
    struct stat info {};
    if (path.empty() || stat(path.c_str(), &info) != 0) return FileIdentity();
    return FromStat(info);
}

FileIdentity FileIdentity::OfDescriptor(int descriptor)
{
    struct stat info {};
    if (fstat(descriptor, &info) != 0) return FileIdentity();
    return FromStat(info);
}

bool FileIdentity::SameFileAs(const FileIdentity& other) const
{
    return m_known && other.m_known && m_device == other.m_device && m_inode == other.m_inode;
}
