// Whole-file locks between processes, the stand-in for exclusive share modes:
// open-file-description locks, so two opens in one process also exclude each
// other, and the lock goes with the descriptor when it is closed.
#pragma once

// Tries to take an exclusive write lock on the whole file behind fd without
// waiting (fd must be open for writing). True when taken; false when another
// open description holds a lock or the lock cannot be set.
bool TryLockFileExclusive(int fd);

// Tries to take a shared read lock on the whole file behind fd without waiting
// (fd must be open for reading); false when another description holds an
// exclusive lock or the lock cannot be set.
bool TryLockFileShared(int fd);

// Releases any lock this description holds on the file.
void UnlockFile(int fd);
