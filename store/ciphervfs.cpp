// Catalogue files whose pages this VFS encrypts or decrypts itself, on a second thread.
//
// A restore builds a whole catalogue at once, and a backup reads one whole; encrypting or
// decrypting the pages costs about as much as the engine's own work on them, and done in
// turn on one thread each waits for the other. Through this VFS the engine opens such a
// file as a plain one, with the same page layout, while a second thread does the cipher:
// - Filling (a new file): the pages the engine writes are encrypted and written by the
//   second thread, with its own descriptor of the file, which also starts the disk's
//   writing as it goes; while the second thread is behind, the engine's thread encrypts
//   the pages it hands over itself.
// - Reading (a file a copy reads whole): the second thread decrypts the whole file into
//   memory from its start, while the engine takes the pages it needs in its own order,
//   decrypting itself those not reached yet. The file is never written this way.
// What is on disk is exactly what the engine's own cipher reads and writes (SQLCipher 3's
// pages: AES-256-CBC with a fresh IV each, HMAC-SHA1 over the encrypted bytes, the IV and
// the page number, the key's salt in the first 16 bytes), so every other connection opens
// the file with the catalogue's password as usual.
//
// What the engine relies on still holds:
// - A read sees every write before it: a read, a size, a truncation, a sync, a file
//   control that may touch the contents and the giving up of a lock all wait until every
//   page written so far is in the file.
// - A page reaches the engine only after its authentication code is checked.
// - Pages decrypted ahead are read only under the engine's lock, and kept from one lock to
//   the next only while the file's change counter and size stay the same.
// - A write that fails on the second thread is not lost: the failure sticks to the file,
//   and every later call on it, the flush asked for by the copy included, reports it.
//
// Only the file whose key was offered is opened so; every other file of a connection on
// this VFS (the attached source and catalogue, a backup's target) is the batched VFS's.

#include "store/engine_p.h"
#include "store/wrappedfile_p.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>
#include <sqlcipher/sqlite3.h>

#include <QFile>
#include <QHash>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace store::detail {

namespace {

constexpr char kVfsName[] = "marrowin-cipher";

// The engine's page layout for the catalogue: 1 KiB pages whose last 48 bytes hold the
// IV (16), the authentication code (20) and random filler (12).
constexpr int kPageBytes = 1024;
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;
constexpr int kIvBytes = 16;
constexpr int kMacBytes = 20;
constexpr int kReserveBytes = 48;
constexpr int kDataBytes = kPageBytes - kReserveBytes; // encrypted bytes end here
constexpr int kMacAt = kDataBytes + kIvBytes;
constexpr int kFillerAt = kMacAt + kMacBytes;
constexpr int kFillerBytes = kPageBytes - kFillerAt;
// The authentication key is derived from the page key with the salt's bytes xored so.
constexpr unsigned char kMacSaltMask = 0x3a;
constexpr int kMacKeyIterations = 2;
const char kPlainHeader[kSaltBytes] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                       'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};

// Pages go to the second thread in runs of up to this many; at most kQueuedRuns wait.
constexpr int kRunPages = 256;
constexpr size_t kQueuedRuns = 8;

struct Keys {
    unsigned char page[kKeyBytes];
    unsigned char mac[kKeyBytes];
    unsigned char salt[kSaltBytes];
    ~Keys() { OPENSSL_cleanse(this, sizeof *this); }
};

struct Offer {
    QByteArray rawKey;
    CipherDirection direction = CipherDirection::Filling;
};

// The keys offered for files about to be opened, by the VFS's full path name.
std::mutex offeredMutex;
QHash<QByteArray, Offer>& offeredKeys() {
    static QHash<QByteArray, Offer> keys;
    return keys;
}

sqlite3_vfs* underlying() {
    return sqlite3_vfs_find(nullptr);
}

sqlite3_vfs* batchedVfs() {
    return sqlite3_vfs_find(batchedVfsName());
}

QByteArray fullPathname(const char* name) {
    sqlite3_vfs* real = underlying();
    QByteArray full(real->mxPathname + 1, '\0');
    if (real->xFullPathname(real, name, int(full.size()), full.data()) != SQLITE_OK)
        return {};
    return QByteArray(full.constData());
}

// "x'<64 hex digits of key><32 of salt>'", as the connection keys the engine.
bool readRawKey(const QByteArray& raw, Keys& keys) {
    if (raw.size() != 3 + 2 * (kKeyBytes + kSaltBytes) || !raw.startsWith("x'") ||
        !raw.endsWith('\''))
        return false;
    const QByteArray bytes = QByteArray::fromHex(raw.mid(2, raw.size() - 3));
    if (bytes.size() != kKeyBytes + kSaltBytes)
        return false;
    std::memcpy(keys.page, bytes.constData(), kKeyBytes);
    std::memcpy(keys.salt, bytes.constData() + kKeyBytes, kSaltBytes);
    unsigned char macSalt[kSaltBytes];
    for (int i = 0; i < kSaltBytes; ++i)
        macSalt[i] = keys.salt[i] ^ kMacSaltMask;
    return PKCS5_PBKDF2_HMAC_SHA1(reinterpret_cast<const char*>(keys.page), kKeyBytes, macSalt,
                                  kSaltBytes, kMacKeyIterations, kKeyBytes, keys.mac) == 1;
}

// One thread's keyed cipher and authentication contexts for one file.
class PageCipher {
public:
    PageCipher(const Keys& keys, int mode) : keys_(keys) {
        char digest[] = "SHA1";
        const OSSL_PARAM params[] = {
            OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
            OSSL_PARAM_construct_end()};
        ok_ =
            cipher_ && mac_ && macCtx_ &&
            EVP_CipherInit_ex(cipher_, EVP_aes_256_cbc(), nullptr, keys.page, nullptr, mode) == 1 &&
            EVP_CIPHER_CTX_set_padding(cipher_, 0) == 1 &&
            EVP_MAC_init(macCtx_, keys.mac, kKeyBytes, params) == 1;
    }
    ~PageCipher() {
        EVP_CIPHER_CTX_free(cipher_);
        EVP_MAC_CTX_free(macCtx_);
        EVP_MAC_free(mac_);
    }
    PageCipher(const PageCipher&) = delete;
    PageCipher& operator=(const PageCipher&) = delete;

    // out: the page as the file holds it (it may be plain itself); random: the IV and filler
    // (28 bytes).
    bool seal(unsigned pgno, const unsigned char* plain, const unsigned char* random,
              unsigned char* out) {
        const int from = pgno == 1 ? kSaltBytes : 0;
        if (pgno == 1)
            std::memcpy(out, keys_.salt, kSaltBytes);
        std::memcpy(out + kDataBytes, random, kIvBytes);
        std::memcpy(out + kFillerAt, random + kIvBytes, kFillerBytes);
        return crypt(out + kDataBytes, plain + from, kDataBytes - from, out + from) &&
               authenticate(pgno, out, out + kMacAt);
    }

    // plain: the page as the engine sees it; false when the page is not this key's.
    bool open(unsigned pgno, const unsigned char* sealed, unsigned char* plain) {
        unsigned char mac[kMacBytes];
        if (!authenticate(pgno, sealed, mac) || CRYPTO_memcmp(mac, sealed + kMacAt, kMacBytes))
            return false;
        const int from = pgno == 1 ? kSaltBytes : 0;
        if (!crypt(sealed + kDataBytes, sealed + from, kDataBytes - from, plain + from))
            return false;
        if (pgno == 1)
            std::memcpy(plain, kPlainHeader, kSaltBytes);
        std::memset(plain + kDataBytes, 0, kReserveBytes);
        return true;
    }

    bool ok() const { return ok_; }

private:
    bool crypt(const unsigned char* iv, const unsigned char* in, int bytes, unsigned char* out) {
        int written = 0;
        int last = 0;
        return EVP_CipherInit_ex(cipher_, nullptr, nullptr, nullptr, iv, -1) == 1 &&
               EVP_CipherUpdate(cipher_, out, &written, in, bytes) == 1 &&
               EVP_CipherFinal_ex(cipher_, out + written, &last) == 1 && written + last == bytes;
    }

    // Over the encrypted bytes and the IV, then the page number (little-endian).
    bool authenticate(unsigned pgno, const unsigned char* page, unsigned char* out) {
        const int from = pgno == 1 ? kSaltBytes : 0;
        const unsigned char number[4] = {(unsigned char)pgno, (unsigned char)(pgno >> 8),
                                         (unsigned char)(pgno >> 16), (unsigned char)(pgno >> 24)};
        size_t written = 0;
        return EVP_MAC_init(macCtx_, nullptr, 0, nullptr) == 1 &&
               EVP_MAC_update(macCtx_, page + from, size_t(kMacAt - from)) == 1 &&
               EVP_MAC_update(macCtx_, number, sizeof number) == 1 &&
               EVP_MAC_final(macCtx_, out, &written, kMacBytes) == 1 && written == kMacBytes;
    }

    const Keys& keys_;
    EVP_CIPHER_CTX* cipher_ = EVP_CIPHER_CTX_new();
    EVP_MAC* mac_ = EVP_MAC_fetch(nullptr, OSSL_MAC_NAME_HMAC, nullptr);
    EVP_MAC_CTX* macCtx_ = mac_ ? EVP_MAC_CTX_new(mac_) : nullptr;
    bool ok_ = false;
};

// Consecutive pages written by the engine, plain. Its buffer goes back and forth between
// the threads rather than being made afresh for each run.
struct Run {
    unsigned firstPage = 0;
    int pages = 0;
    std::unique_ptr<unsigned char[]> bytes;
    bool sealed = false; // encrypted already, in place
};

// Encrypts a run's pages in place.
int sealRun(PageCipher& cipher, Run& run, std::vector<unsigned char>& random) {
    const int perPage = kIvBytes + kFillerBytes;
    if (!cipher.ok() || RAND_bytes(random.data(), run.pages * perPage) != 1)
        return SQLITE_IOERR_WRITE;
    for (int i = 0; i < run.pages; ++i) {
        unsigned char* page = run.bytes.get() + size_t(i) * kPageBytes;
        if (!cipher.seal(run.firstPage + unsigned(i), page, random.data() + i * perPage, page))
            return SQLITE_IOERR_WRITE;
    }
    run.sealed = true;
    return SQLITE_OK;
}

// Reads up to bytes at offset, going on after interruptions; how many bytes came (fewer at
// the end of the file or on an error).
size_t readFully(int fd, unsigned char* to, size_t bytes, off_t offset) {
    size_t done = 0;
    while (done < bytes) {
        const ssize_t n = ::pread(fd, to + done, bytes - done, offset + off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    return done;
}

int writeFailureCode(int error) {
    return error == ENOSPC || error == EDQUOT || error == EFBIG ? SQLITE_FULL : SQLITE_IOERR_WRITE;
}

// The second thread: encrypts the runs handed to it, in order, and writes them with its
// own descriptor of the file.
class Sealer {
public:
    Sealer(const Keys& keys, int fd) : keys_(keys), fd_(fd) {}
    ~Sealer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }
    Sealer(const Sealer&) = delete;
    Sealer& operator=(const Sealer&) = delete;

    // A buffer for the next run: one the second thread is done with, or a new one.
    std::unique_ptr<unsigned char[]> buffer() {
        {
            std::lock_guard lock(mutex_);
            if (!spare_.empty()) {
                auto bytes = std::move(spare_.back());
                spare_.pop_back();
                return bytes;
            }
        }
        return std::unique_ptr<unsigned char[]>(
            new (std::nothrow) unsigned char[size_t(kRunPages) * kPageBytes]);
    }

    void hand(Run&& run) {
        std::unique_lock lock(mutex_);
        if (!thread_.joinable()) {
            try {
                thread_ = std::thread([this] { work(); });
            } catch (const std::system_error&) {
                failure_ = SQLITE_NOMEM;
                return;
            }
        }
        // With the second thread behind, this one encrypts the run itself rather than
        // wait; the second thread still writes the runs, in order.
        if (queue_.size() >= kQueuedRuns && !failure_) {
            lock.unlock();
            if (!ownCipher_)
                ownCipher_ = std::make_unique<PageCipher>(keys_, 1);
            const int rc = sealRun(*ownCipher_, run, ownRandom_);
            lock.lock();
            if (rc != SQLITE_OK && !failure_)
                failure_ = rc;
        }
        roomLeft_.wait(lock, [this] { return queue_.size() < 2 * kQueuedRuns || failure_; });
        if (failure_)
            return;
        queue_.push_back(std::move(run));
        wake_.notify_one();
    }

    // Waits until every run handed over is in the file; the first failure, if any.
    int finish() {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return (queue_.empty() && !busy_) || failure_; });
        return failure_;
    }

    int failure() {
        std::lock_guard lock(mutex_);
        return failure_;
    }

private:
    void work() {
        PageCipher cipher(keys_, 1);
        std::vector<unsigned char> random(kRandomBytes);
        for (;;) {
            Run run;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return !queue_.empty() || stopping_; });
                if (queue_.empty())
                    return;
                run = std::move(queue_.front());
                queue_.pop_front();
                busy_ = true;
            }
            roomLeft_.notify_one();
            const int rc = sealAndWrite(cipher, run, random);
            {
                std::lock_guard lock(mutex_);
                busy_ = false;
                spare_.push_back(std::move(run.bytes));
                if (rc != SQLITE_OK && !failure_) {
                    failure_ = rc;
                    queue_.clear();
                }
            }
            idle_.notify_all();
            roomLeft_.notify_all();
        }
    }

    int sealAndWrite(PageCipher& cipher, Run& run, std::vector<unsigned char>& random) {
        if (!run.sealed)
            if (const int rc = sealRun(cipher, run, random); rc != SQLITE_OK)
                return rc;
        const size_t bytes = size_t(run.pages) * kPageBytes;
        const off_t at = off_t(run.firstPage - 1) * kPageBytes;
        for (size_t done = 0; done < bytes;) {
            const ssize_t n = ::pwrite(fd_, run.bytes.get() + done, bytes - done, at + off_t(done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return writeFailureCode(n < 0 ? errno : ENOSPC);
            done += size_t(n);
        }
        // The disk starts on what was written while the copy goes on, so that the sync
        // that closes it has little left to wait for.
        unsent_ += bytes;
        if (unsent_ >= kWritebackBytes) {
            unsent_ = 0;
            ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
        }
        return SQLITE_OK;
    }

    static constexpr size_t kWritebackBytes = size_t(8) << 20;
    static constexpr size_t kRandomBytes = size_t(kRunPages) * (kIvBytes + kFillerBytes);

    const Keys& keys_;
    const int fd_;
    size_t unsent_ = 0; // written since the disk was last asked to start
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::condition_variable roomLeft_;
    std::deque<Run> queue_;
    std::vector<std::unique_ptr<unsigned char[]>> spare_;
    // The engine's thread's own, for the runs it encrypts itself.
    std::unique_ptr<PageCipher> ownCipher_;
    std::vector<unsigned char> ownRandom_ = std::vector<unsigned char>(kRandomBytes);
    bool busy_ = false;
    bool stopping_ = false;
    int failure_ = SQLITE_OK;
};

// The second thread of a file being read: goes through the whole file from its start,
// decrypting every page into memory, while the engine takes the pages it needs in its own
// order. A page the second thread has not reached yet the engine's thread decrypts itself,
// so neither ever waits for the other (but for the one page both want at once).
//
// The pages are read only while the engine holds a lock on the file, so they are what the
// file held then; at the next lock they are kept only when the file's change counter and
// size are still the same (as the engine keeps its own cache).
class PageSweep {
public:
    PageSweep(const Keys& keys, int fd) : keys_(keys), fd_(fd) {}
    ~PageSweep() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }
    PageSweep(const PageSweep&) = delete;
    PageSweep& operator=(const PageSweep&) = delete;

    // The engine holds a lock again: the file is size bytes with page 1 as given.
    void locked(sqlite3_int64 size, const unsigned char* firstPage) {
        std::unique_lock lock(mutex_);
        const QByteArray counter(reinterpret_cast<const char*>(firstPage) + kChangeCounterAt, 4);
        if (size != size_ || counter != counter_) {
            idle_.wait(lock, [this] { return !busy_; });
            size_ = size;
            counter_ = counter;
            pages_ = size % kPageBytes == 0 && size <= kMostBytes ? unsigned(size / kPageBytes) : 0;
            next_ = 1;
            // Without the memory for it, the file is read page by page as it is asked for.
            bytes_.reset(pages_ ? new (std::nothrow) unsigned char[size_t(pages_) * kPageBytes]
                                : nullptr);
            states_.reset(pages_ ? new (std::nothrow) std::atomic<unsigned char>[pages_] : nullptr);
            if (!bytes_ || !states_)
                pages_ = 0;
            for (unsigned i = 0; i < pages_; ++i)
                states_[i].store(kToDo, std::memory_order_relaxed);
        }
        locked_ = true;
        if (pages_ && next_ <= pages_ && !thread_.joinable() && !startThread())
            pages_ = 0; // read page by page as asked for
        wake_.notify_one();
    }

    // The engine gave up its lock: the second thread stops before its next read.
    void unlocked() {
        std::unique_lock lock(mutex_);
        locked_ = false;
        idle_.wait(lock, [this] { return !busy_; });
    }

    // Copies page pgno, decrypting it here if the second thread has not; false when it is
    // beyond the pages swept or does not decrypt (the caller reads it the slow way).
    bool take(unsigned pgno, unsigned char* out, PageCipher& cipher,
              std::vector<unsigned char>& stored) {
        if (pgno == 0 || pgno > pages_)
            return false;
        std::atomic<unsigned char>& state = states_[pgno - 1];
        unsigned char* page = bytes_.get() + size_t(pgno - 1) * kPageBytes;
        unsigned char seen = state.load(std::memory_order_acquire);
        if (seen == kToDo && state.compare_exchange_strong(seen, kTaken)) {
            seen = decrypt(cipher, pgno, stored.data(), page) ? kReady : kBad;
            state.store(seen, std::memory_order_release);
        }
        while (seen == kTaken) {
            std::this_thread::yield();
            seen = state.load(std::memory_order_acquire);
        }
        if (seen != kReady)
            return false;
        std::memcpy(out, page, kPageBytes);
        return true;
    }

private:
    static constexpr unsigned char kToDo = 0, kTaken = 1, kReady = 2, kBad = 3;

    bool startThread() {
        try {
            thread_ = std::thread([this] { work(); });
            return true;
        } catch (const std::system_error&) {
            return false;
        }
    }
    static constexpr int kChangeCounterAt = 24;
    // A larger file is read page by page as it is asked for, without the sweep.
    static constexpr sqlite3_int64 kMostBytes = sqlite3_int64(256) << 20;
    static constexpr unsigned kChunkPages = 64;

    bool decrypt(PageCipher& cipher, unsigned pgno, unsigned char* stored, unsigned char* out) {
        return readFully(fd_, stored, kPageBytes, off_t(pgno - 1) * kPageBytes) == kPageBytes &&
               cipher.open(pgno, stored, out);
    }

    void work() {
        PageCipher cipher(keys_, 0);
        std::vector<unsigned char> stored(size_t(kChunkPages) * kPageBytes);
        for (;;) {
            unsigned first = 0;
            unsigned count = 0;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || (locked_ && next_ <= pages_); });
                if (stopping_)
                    return;
                first = next_;
                count = std::min(kChunkPages, pages_ - first + 1);
                next_ += count;
                busy_ = true;
            }
            sweep(cipher, first, count, stored.data());
            {
                std::lock_guard lock(mutex_);
                busy_ = false;
            }
            idle_.notify_all();
        }
    }

    void sweep(PageCipher& cipher, unsigned first, unsigned count, unsigned char* stored) {
        const size_t done =
            readFully(fd_, stored, size_t(count) * kPageBytes, off_t(first - 1) * kPageBytes);
        for (unsigned i = 0; i < count; ++i) {
            std::atomic<unsigned char>& state = states_[first + i - 1];
            unsigned char todo = kToDo;
            if (!state.compare_exchange_strong(todo, kTaken))
                continue;
            const bool ok = (i + 1) * size_t(kPageBytes) <= done &&
                            cipher.open(first + i, stored + size_t(i) * kPageBytes,
                                        bytes_.get() + size_t(first + i - 1) * kPageBytes);
            state.store(ok ? kReady : kBad, std::memory_order_release);
        }
    }

    const Keys& keys_;
    const int fd_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::unique_ptr<unsigned char[]> bytes_;
    std::unique_ptr<std::atomic<unsigned char>[]> states_;
    unsigned pages_ = 0;
    unsigned next_ = 1; // the next page the second thread reads
    sqlite3_int64 size_ = -1;
    QByteArray counter_;
    bool locked_ = false;
    bool busy_ = false;
    bool stopping_ = false;
};

struct CipherFile {
    sqlite3_file base;
    sqlite3_file* real;
    struct State {
        Keys keys;
        int fd = -1;                      // the second thread's own descriptor of the file
        std::unique_ptr<Sealer> sealer;   // filling
        std::unique_ptr<PageSweep> sweep; // reading
        std::unique_ptr<PageCipher> reader;
        Run pending; // the run being gathered, not yet handed over
        // A page read here: as stored, and as the engine sees it.
        std::vector<unsigned char> stored = std::vector<unsigned char>(kPageBytes);
        std::vector<unsigned char> page = std::vector<unsigned char>(kPageBytes);
        std::vector<unsigned char> first = std::vector<unsigned char>(kPageBytes); // page 1
        ~State() {
            sealer.reset();
            sweep.reset();
            if (fd >= 0)
                ::close(fd);
        }
    } * state;
};

// Hands the gathered run over and waits until every page written so far is in the file.
int sendWrites(CipherFile* f) {
    auto* s = f->state;
    if (!s->sealer)
        return SQLITE_OK;
    if (s->pending.pages > 0) {
        s->sealer->hand(std::move(s->pending));
        s->pending = Run{};
    }
    return s->sealer->finish();
}

using Wrapped = WrappedFile<CipherFile, sendWrites>;
int cipherClose(sqlite3_file* file) {
    CipherFile* f = Wrapped::of(file);
    const int sent = sendWrites(f);
    delete f->state;
    f->state = nullptr;
    const int rc = Wrapped::realMethods(f)->xClose(f->real);
    return sent != SQLITE_OK ? sent : rc;
}

// Decrypts the pages covering [offset, offset + amount) one at a time: pieces of the
// first page (its header) before the engine knows the page size, and pages not swept.
int readPages(CipherFile* f, unsigned char* to, int amount, sqlite3_int64 offset) {
    auto* s = f->state;
    sqlite3_int64 size = 0;
    if (const int rc = Wrapped::realMethods(f)->xFileSize(f->real, &size); rc != SQLITE_OK)
        return rc;
    for (sqlite3_int64 at = offset; at < offset + amount;) {
        const sqlite3_int64 pageStart = at / kPageBytes * kPageBytes;
        const int within = int(at - pageStart);
        const int take = int(std::min<sqlite3_int64>(kPageBytes - within, offset + amount - at));
        if (pageStart + kPageBytes > size) {
            std::memset(to + (at - offset), 0, size_t(offset + amount - at));
            return SQLITE_IOERR_SHORT_READ;
        }
        if (const int rc =
                Wrapped::realMethods(f)->xRead(f->real, s->stored.data(), kPageBytes, pageStart);
            rc != SQLITE_OK)
            return rc;
        if (!s->reader->ok() || !s->reader->open(unsigned(pageStart / kPageBytes + 1),
                                                 s->stored.data(), s->page.data()))
            return SQLITE_NOTADB;
        std::memcpy(to + (at - offset), s->page.data() + within, size_t(take));
        at += take;
    }
    return SQLITE_OK;
}

int cipherRead(sqlite3_file* file, void* out, int amount, sqlite3_int64 offset) {
    CipherFile* f = Wrapped::of(file);
    auto* s = f->state;
    if (const int rc = sendWrites(f); rc != SQLITE_OK)
        return rc;
    auto* to = static_cast<unsigned char*>(out);
    if (s->sweep && amount == kPageBytes && offset % kPageBytes == 0) {
        if (s->reader->ok() &&
            s->sweep->take(unsigned(offset / kPageBytes + 1), to, *s->reader, s->stored))
            return SQLITE_OK;
    }
    return readPages(f, to, amount, offset);
}

// The engine writes whole pages; they are gathered into runs of consecutive pages.
int cipherWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    CipherFile* f = Wrapped::of(file);
    auto* s = f->state;
    if (!s->sealer)
        return SQLITE_READONLY;
    if (const int rc = s->sealer->failure(); rc != SQLITE_OK)
        return rc;
    if (amount <= 0 || amount % kPageBytes != 0 || offset % kPageBytes != 0)
        return SQLITE_IOERR_WRITE;
    const auto* from = static_cast<const unsigned char*>(data);
    for (int done = 0; done < amount; done += kPageBytes) {
        const unsigned pgno = unsigned((offset + done) / kPageBytes + 1);
        Run& run = s->pending;
        if (run.pages > 0 &&
            (run.pages == kRunPages || pgno != run.firstPage + unsigned(run.pages))) {
            s->sealer->hand(std::move(run));
            run = Run{};
        }
        if (run.pages == 0) {
            run.firstPage = pgno;
            if (!run.bytes)
                run.bytes = s->sealer->buffer();
            if (!run.bytes)
                return SQLITE_NOMEM;
        }
        std::memcpy(run.bytes.get() + size_t(run.pages) * kPageBytes, from + done, kPageBytes);
        ++run.pages;
    }
    return SQLITE_OK;
}

int cipherTruncate(sqlite3_file* file, sqlite3_int64 size) {
    CipherFile* f = Wrapped::of(file);
    if (!f->state->sealer)
        return SQLITE_READONLY;
    if (const int rc = sendWrites(f); rc != SQLITE_OK)
        return rc;
    return Wrapped::realMethods(f)->xTruncate(f->real, size);
}

// The pages swept are the file's while the engine holds a lock on it, and only then.
int cipherLock(sqlite3_file* file, int level) {
    CipherFile* f = Wrapped::of(file);
    const int rc = Wrapped::realMethods(f)->xLock(f->real, level);
    auto* s = f->state;
    if (rc == SQLITE_OK && level == SQLITE_LOCK_SHARED && s->sweep) {
        sqlite3_int64 size = 0;
        if (Wrapped::realMethods(f)->xFileSize(f->real, &size) == SQLITE_OK &&
            readPages(f, s->first.data(), kPageBytes, 0) == SQLITE_OK)
            s->sweep->locked(size, s->first.data());
    }
    return rc;
}

int cipherUnlock(sqlite3_file* file, int level) {
    CipherFile* f = Wrapped::of(file);
    const int sent = sendWrites(f);
    if (level == SQLITE_LOCK_NONE && f->state->sweep)
        f->state->sweep->unlocked();
    const int rc = Wrapped::realMethods(f)->xUnlock(f->real, level);
    return sent != SQLITE_OK ? sent : rc;
}

int cipherFileControl(sqlite3_file* file, int op, void* arg) {
    CipherFile* f = Wrapped::of(file);
    if (op == kFlushBatchedWrites)
        return sendWrites(f);
    if (!leavesContentsAlone(op))
        if (const int rc = sendWrites(f); rc != SQLITE_OK)
            return rc;
    return Wrapped::realMethods(f)->xFileControl(f->real, op, arg);
}

// Version 1: no shared memory and no memory mapping (a mapped read would see the
// encrypted bytes).
const sqlite3_io_methods kCipherMethods = {
    1,
    cipherClose,
    cipherRead,
    cipherWrite,
    cipherTruncate,
    Wrapped::sync,
    Wrapped::fileSize,
    cipherLock,
    cipherUnlock,
    Wrapped::checkReservedLock,
    cipherFileControl,
    Wrapped::sectorSize,
    Wrapped::deviceCharacteristics,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// The file's salt must be the key's: the key was derived for this file.
bool saltMatches(const char* name, const Keys& keys) {
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    unsigned char salt[kSaltBytes];
    const bool same = ::pread(fd, salt, kSaltBytes, 0) == kSaltBytes &&
                      std::memcmp(salt, keys.salt, kSaltBytes) == 0;
    ::close(fd);
    return same;
}

int cipherOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    Offer offer;
    if (name && (flags & SQLITE_OPEN_MAIN_DB)) {
        std::lock_guard lock(offeredMutex);
        offer = offeredKeys().value(fullPathname(name));
    }
    if (offer.rawKey.isEmpty())
        return batchedVfs()->xOpen(batchedVfs(), name, file, flags, outFlags);

    CipherFile* f = Wrapped::of(file);
    std::memset(f, 0, sizeof *f);
    auto state = std::make_unique<CipherFile::State>();
    if (!readRawKey(offer.rawKey, state->keys) || !saltMatches(name, state->keys))
        return SQLITE_CANTOPEN;
    const bool filling = offer.direction == CipherDirection::Filling;
    state->fd = ::open(name, (filling ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
    if (state->fd < 0)
        return SQLITE_CANTOPEN;
    state->reader = std::make_unique<PageCipher>(state->keys, 0);
    if (filling)
        state->sealer = std::make_unique<Sealer>(state->keys, state->fd);
    else
        state->sweep = std::make_unique<PageSweep>(state->keys, state->fd);
    f->real = reinterpret_cast<sqlite3_file*>(f + 1);
    sqlite3_vfs* real = underlying();
    // A file read whole is opened read-only: the engine then never begins to change it,
    // and refuses a journal left beside it rather than playing it back through pages it
    // sees plain.
    if (!filling)
        flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
    if (const int rc = real->xOpen(real, name, f->real, flags, outFlags); rc != SQLITE_OK) {
        f->base.pMethods = nullptr;
        return rc;
    }
    f->state = state.release();
    f->base.pMethods = &kCipherMethods;
    return SQLITE_OK;
}

} // namespace

const char* cipherVfsName() {
    static std::once_flag once;
    std::call_once(once, [] {
        registerWrappingVfs(
            kVfsName,
            std::max(int(sizeof(CipherFile)) + underlying()->szOsFile, batchedVfs()->szOsFile),
            cipherOpen);
    });
    return kVfsName;
}

CipherKeyOffer::CipherKeyOffer(const QString& path, const QByteArray& rawKey,
                               CipherDirection direction)
    : name_(fullPathname(QFile::encodeName(path).constData())) {
    std::lock_guard lock(offeredMutex);
    offeredKeys().insert(name_, Offer{rawKey, direction});
}

CipherKeyOffer::~CipherKeyOffer() {
    std::lock_guard lock(offeredMutex);
    offeredKeys().remove(name_);
}

} // namespace store::detail
