#pragma once
// A private file of the program's own for an untrusted file: the checker checks it and a
// restore reads it, so what was checked is what is restored, whatever happens to the
// user's file meanwhile.

#include <QString>

namespace store {

class PrivateCopy {
public:
    // Copies the file at source, once, into a new private file: in a folder of its own
    // that only this user may enter (in the temporary folder), readable by its owner
    // alone. Only a regular file is read: a FIFO, a device or a folder is refused before
    // anything reads from it, and so is a file with a journal or log of unfinished
    // writes beside it. Throws DbError (kNotABackup for a file that is no backup, else
    // what kept the copy from being made); nothing is left behind.
    static PrivateCopy of(const QString& source);

    // A new private folder for a file the caller writes itself (a file converted from
    // another format): path() does not exist yet, and the file made there must be
    // readable by its owner alone. origin names it in messages.
    static PrivateCopy reserve(const QString& origin);

    PrivateCopy(PrivateCopy&& other) noexcept;
    PrivateCopy& operator=(PrivateCopy&& other) noexcept;
    PrivateCopy(const PrivateCopy&) = delete;
    PrivateCopy& operator=(const PrivateCopy&) = delete;
    // Removes the file and its folder.
    ~PrivateCopy();

    const QString& path() const { return path_; }
    // The file the user chose, as messages name it.
    const QString& origin() const { return origin_; }

    // Throws DbError unless path() is still a regular file owned by this user that no one
    // else may read or write; from then on the file is read-only for its owner too.
    void seal() const;

    // Removes the folders of private copies that no running program holds any more
    // (left by a program that was killed).
    static void removeLeftovers();

private:
    PrivateCopy() = default;
    void remove();

    QString folder_;
    QString path_;
    QString origin_;
    int folderLock_ = -1; // held while the copy lives, so removeLeftovers() passes it by
};

} // namespace store
