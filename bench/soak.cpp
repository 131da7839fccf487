// Crash trials: quorrix-cli killed with SIGKILL at a random moment, over and over, two runs at once
// on one tree, and a reader that reads every file while a run works; after every trial each file is
// checked for loss.
//
//     soak [--trials N] [--seed S] [--dir FOLDER] [--small]
//
// Each trial builds a fresh tree of mixed files (empty to a few MiB; names with spaces, accents,
// Cyrillic and CJK letters, "~" names and dot-files; nested subfolders) in a new folder under
// FOLDER (the system's temporary folder by default). The trials take turns:
//   1. "quorrix-cli encrypt --names" over the tree's folder, killed after a random delay between 0
//      and the time a full run takes (measured once first);
//   2. the tree encrypted fully first, then "quorrix-cli decrypt" killed the same way;
//   3. two "encrypt --names" runs at once, the first killed at a random moment;
//   4. every other file encrypted with its name hidden first, then "encrypt --names" and "decrypt"
//      at once, one of them killed at a random moment;
//   5. "encrypt --names" or "decrypt" run to its end while a reader reads every file over and over
//      (slowly, so that files are replaced under it): every read must give a complete old or new
//      content, the original bytes or exactly the encrypted file, never zeros or a short file;
//   6. "encrypt --strong --names" (the strong format, random hidden names "*.qrx") killed at a
//      random moment, mostly after the password hash (a kill during it changes nothing);
//   7. the tree encrypted fully with "--strong --names" first, then "decrypt" killed the same way;
//   8. and 9. a tree of 2,000 small files (1 byte to 8 KiB, in four folders), which the run writes in
//      groups with one durable point each: "encrypt --names", or "decrypt" of the fully encrypted
//      tree, killed after a random delay, so that most kills land inside a group;
//  10. and 11. the same tree in the strong format, whose small files are written in groups too:
//      "encrypt --strong --names", or "decrypt" of the tree fully encrypted with it, killed like
//      6. and 7.
// With --small only the four trials over small files are run.
//
// After the trial every original file must be there: its plain bytes under its own name, or a
// complete encrypted file, under its own name or its hidden name, that the engine decrypts (into a
// copy) to the original bytes; both names may be present (two runs at once can leave an encrypted
// copy beside the plain one, or the plain bytes under both names). The plain bytes under the hidden
// name alone count as a loss: a later decryption refuses such a file ("This file is not encrypted.")
// and so never gives it its name back. Dot-files and "~" files are never collected from a folder and
// must be untouched. Temporary files of an interrupted replacement may be left behind but must carry
// the temporary name pattern; they are counted. Any other file in the tree counts as a loss too.
//
// A strong trial's files are found the same way, except that a hidden name says nothing: every
// "*.qrx" file must be a complete strong file that decrypts (into a copy, with the strong cipher) to
// the original bytes of the file its sealed name names, in the same folder; a strong file under the
// plain name must decrypt to its bytes too.
//
// Prints detail lines for each loss and each torn read, then "N trials, M files checked, K lost"
// and the reads; exits 1 on any loss or torn read.
// QUORRIX_BIN_DIR names the folder of quorrix-cli (default: the folder of this program).

#include "batch/hiddenname.h"
#include "common/temporaryname.h"
#include "crypto/runkeycache.h"
#include "crypto/strongfilecipher.h"
#include "crypto/strongresult.h"
#include "engine/clsbinaryencryptor.h"
#include "engine/textcipher.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const Password = "soak password";
constexpr int DefaultTrials = 200;

enum class SizeClass { Empty, Tiny, Small, Medium, Large };

// One original file of the tree; `collected` when a folder expansion hands it to the run.
struct Original
{
    std::string folder; // relative to the tree's root, "" for the root itself
    std::string name;
    SizeClass size;
    bool collected;
};

// The tree of the mixed trials, built with fresh sizes and bytes.
const std::vector<Original>& mixedShape()
{
    static const std::vector<Original> shape = {
        {"", "report one.txt", SizeClass::Small, true},
        {"", "café crème.doc", SizeClass::Medium, true},
        {"", "naïve résumé.pdf", SizeClass::Small, true},
        {"", "Привет мир.txt", SizeClass::Small, true},
        {"", "日本語のファイル.bin", SizeClass::Medium, true},
        {"", "plain", SizeClass::Small, true},
        {"", "a_b.dat", SizeClass::Small, true},
        {"", "big file.iso", SizeClass::Large, true},
        {"", "empty.txt", SizeClass::Empty, true},
        {"", "~lock.tmp", SizeClass::Small, false},
        {"", ".hidden rc", SizeClass::Small, false},
        {"sub one", "notes.md", SizeClass::Small, true},
        {"sub one", "данные.csv", SizeClass::Medium, true},
        {"sub one", "image 01.raw", SizeClass::Large, true},
        {"sub one", "~$draft.docx", SizeClass::Small, false},
        {"sub one", ".DS_Store", SizeClass::Small, false},
        {"sub one/deeper sub", "deep é.txt", SizeClass::Small, true},
        {"sub one/deeper sub", "深い.dat", SizeClass::Medium, true},
        {"sub one/deeper sub", "tiny", SizeClass::Small, true},
        {"Ünïcode sub", "x.txt", SizeClass::Small, true},
        {"Ünïcode sub", "große Datei.bin", SizeClass::Large, true},
        {"Ünïcode sub", ".config", SizeClass::Small, false},
    };
    return shape;
}

// The tree of the small-file trials: 2,000 files in four folders.
const std::vector<Original>& manySmallShape()
{
    static const std::vector<Original> shape = [] {
        std::vector<Original> files;
        const char* const folders[] = {"", "small one", "small one/déjà vu", "другая"};
        for (int i = 0; i < 2000; ++i) {
            char name[32];
            std::snprintf(name, sizeof(name), "small %04d.txt", i);
            files.push_back({folders[i % 4], name, SizeClass::Tiny, true});
        }
        return files;
    }();
    return shape;
}

// The tree the trial in hand builds and checks.
const std::vector<Original>* g_shape = &mixedShape();

const std::vector<Original>& treeShape()
{
    return *g_shape;
}

struct Settings
{
    int trials = DefaultTrials;
    std::uint64_t seed = 0;
    std::string dir;
    bool smallOnly = false;
};

struct Totals
{
    long long checked = 0;
    long long lost = 0;
    long long leftovers = 0;
    long long bothNames = 0;
    // The collected files of strong trials found encrypted (under either name) or plain: both
    // show that kills land in the middle of runs.
    long long strongEncrypted = 0;
    long long strongPlain = 0;
    int killedMidway = 0;
    long long reads = 0;
    long long tornReads = 0;
};

enum class Kind {
    KillEncrypt,
    KillDecrypt,
    TwoEncrypts,
    EncryptAndDecrypt,
    Reader,
    KillStrongEncrypt,
    KillStrongDecrypt,
    SmallEncrypt,
    SmallDecrypt,
    SmallStrongEncrypt,
    SmallStrongDecrypt
};
constexpr int KindCount = 11;
constexpr int SmallKindCount = 4;

const char* kindName(Kind kind)
{
    switch (kind) {
    case Kind::KillEncrypt:
        return "encrypt killed";
    case Kind::KillDecrypt:
        return "decrypt killed";
    case Kind::TwoEncrypts:
        return "two encrypts at once";
    case Kind::EncryptAndDecrypt:
        return "encrypt and decrypt at once";
    case Kind::Reader:
        return "reader during the run";
    case Kind::KillStrongEncrypt:
        return "strong encrypt killed";
    case Kind::KillStrongDecrypt:
        return "strong decrypt killed";
    case Kind::SmallEncrypt:
        return "2,000 small files, encrypt killed";
    case Kind::SmallDecrypt:
        return "2,000 small files, decrypt killed";
    case Kind::SmallStrongEncrypt:
        return "2,000 small files, strong encrypt killed";
    case Kind::SmallStrongDecrypt:
        return "2,000 small files, strong decrypt killed";
    }
    return "";
}

std::string binFolder()
{
    if (const char* folder = std::getenv("QUORRIX_BIN_DIR"); folder && *folder) {
        return folder;
    }
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
    return length > 0 ? fs::path(std::string(self, std::size_t(length))).parent_path().string() : ".";
}

QString toQString(const std::string& utf8)
{
    return QFile::decodeName(QByteArray::fromStdString(utf8));
}

std::string toNative(const QString& text)
{
    return QFile::encodeName(text).toStdString();
}

std::optional<std::string> hiddenNameOf(const std::string& name)
{
    const std::optional<QString> hex = HiddenName::hide(toQString(name));
    if (!hex) {
        return std::nullopt;
    }
    return toNative(*hex + HiddenName::AppendedSuffix);
}

bool writeFile(const fs::path& path, const QByteArray& bytes)
{
    QFile file(toQString(path.string()));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

std::optional<QByteArray> readFile(const fs::path& path)
{
    QFile file(toQString(path.string()));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.readAll();
}

bool isRegularFile(const fs::path& path)
{
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(path, ec));
}

QByteArray randomBytes(std::mt19937_64& random, SizeClass size)
{
    qsizetype count = 0;
    switch (size) {
    case SizeClass::Empty:
        return QByteArray();
    case SizeClass::Tiny:
        count = qsizetype(random() % (8 * 1024)) + 1;
        break;
    case SizeClass::Small:
        count = qsizetype(random() % (64 * 1024)) + 1;
        break;
    case SizeClass::Medium:
        count = qsizetype(64 * 1024 + random() % (960 * 1024));
        break;
    case SizeClass::Large:
        count = qsizetype(1024 * 1024 + random() % (3 * 1024 * 1024));
        break;
    }
    QByteArray bytes(count, Qt::Uninitialized);
    qsizetype i = 0;
    for (; i + 8 <= count; i += 8) {
        const std::uint64_t word = random();
        std::memcpy(bytes.data() + i, &word, 8);
    }
    for (; i < count; ++i) {
        bytes[i] = static_cast<char>(random());
    }
    if (bytes.startsWith("ENC")) {
        // Such a file would be refused as already encrypted; the trials want plain files.
        bytes[0] = 'e';
    }
    return bytes;
}

// The tree's files with their bytes; false when the tree could not be made.
bool buildTree(const fs::path& root, std::mt19937_64& random, std::vector<QByteArray>& contents)
{
    contents.clear();
    for (const Original& original : treeShape()) {
        std::error_code ec;
        fs::create_directories(root / original.folder, ec);
        contents.push_back(randomBytes(random, original.size));
        if (!writeFile(root / original.folder / original.name, contents.back())) {
            std::fprintf(stderr, "soak: cannot write %s\n", (root / original.folder / original.name).c_str());
            return false;
        }
    }
    return true;
}

// Starts quorrix-cli with its output thrown away: "encrypt" hides names (in the strong format when
// asked), "decrypt" restores them.
pid_t startCli(const std::string& command, const std::vector<std::string>& paths, bool strong = false)
{
    const std::string program = binFolder() + "/quorrix-cli";
    std::vector<std::string> arguments = {program};
    if (command == "encrypt") {
        arguments.push_back("--names");
        arguments.push_back(strong ? "--strong" : "--classic");
    }
    arguments.push_back(command);
    arguments.insert(arguments.end(), paths.begin(), paths.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int devnull = ::open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            ::dup2(devnull, STDIN_FILENO);
            ::dup2(devnull, STDOUT_FILENO);
            ::dup2(devnull, STDERR_FILENO);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

pid_t startCli(const std::string& command, const fs::path& tree, bool strong = false)
{
    return startCli(command, std::vector<std::string>{tree.string()}, strong);
}

// Waits for the child; true when it ended by itself (not by a signal).
bool reap(pid_t pid, int* exitCode = nullptr)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    if (exitCode) {
        *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return WIFEXITED(status);
}

// Runs quorrix-cli to its end; the wall time in microseconds, or -1 when it could not run.
long long runToEnd(const std::string& command, const std::vector<std::string>& paths, bool strong = false)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = startCli(command, paths, strong);
    int exitCode = -1;
    if (pid < 0 || !reap(pid, &exitCode) || exitCode > 1) {
        std::fprintf(stderr, "soak: quorrix-cli %s did not run (exit %d)\n", command.c_str(), exitCode);
        return -1;
    }
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
}

long long runToEnd(const std::string& command, const fs::path& tree, bool strong = false)
{
    return runToEnd(command, std::vector<std::string>{tree.string()}, strong);
}

// A strong file decrypted into a copy: the name sealed inside and the plain bytes, or why not.
struct StrongContent
{
    bool ok = false;
    QString name;
    QByteArray bytes;
    std::string failure;
};

StrongContent decryptStrong(const fs::path& where, const fs::path& scratch, RunKeyCache& keys)
{
    StrongContent content;
    const fs::path copy = scratch / "decrypted";
    std::error_code ec;
    fs::remove(copy, ec);
    StrongFileCipher cipher;
    const StrongResult result = cipher.decrypt(toQString(where.string()), toQString(copy.string()), keys);
    if (!result.ok() || !result.metadata) {
        content.failure = (result.message().isEmpty() ? result.reason : result.message()).toStdString();
        return content;
    }
    const std::optional<QByteArray> bytes = readFile(copy);
    fs::remove(copy, ec);
    if (!bytes) {
        content.failure = "the decrypted copy cannot be read";
        return content;
    }
    content.ok = true;
    content.name = result.metadata->name;
    content.bytes = *bytes;
    return content;
}

// Checks every original of the tree after a kill. Losses are printed with `label` and counted.
class TreeCheck
{
public:
    // `strongKeys` set: the tree was worked on in the strong format.
    TreeCheck(const fs::path& root, const fs::path& scratch, const std::vector<QByteArray>& contents, std::string label,
              RunKeyCache* strongKeys = nullptr)
        : m_root(root)
        , m_scratch(scratch)
        , m_contents(contents)
        , m_label(std::move(label))
        , m_strongKeys(strongKeys)
    {
    }

    void run(Totals& totals)
    {
        if (m_strongKeys) {
            findStrongHidden();
        }
        const std::vector<Original>& shape = treeShape();
        for (std::size_t i = 0; i < shape.size(); ++i) {
            ++totals.checked;
            const bool kept = m_strongKeys ? checkStrongOriginal(shape[i], m_contents[i], totals)
                                           : checkOriginal(shape[i], m_contents[i]);
            if (!kept) {
                ++totals.lost;
            }
        }
        // A hidden strong file that belongs to no original (its sealed name names none, or it does
        // not decrypt) is a loss too.
        for (const auto& [key, hidden] : m_strongHidden) {
            for (const Hidden& copy : hidden) {
                if (!copy.matched) {
                    loss(copy.path, copy.content.ok ? "hidden strong file of no original" : copy.content.failure);
                    ++totals.lost;
                }
            }
        }
        // Everything else in the tree must be a leftover temporary file.
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(m_root, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            if (it->is_directory() || m_accounted.count(it->path().string())) {
                continue;
            }
            if (TemporaryName::isTemporaryName(toQString(it->path().filename().string()))) {
                ++totals.leftovers;
            } else {
                loss(it->path(), "unexpected file");
                ++totals.lost;
            }
        }
        totals.bothNames += m_bothNames;
    }

    // The state expected after a complete run, for the calibration: every collected file
    // encrypted (under its hidden name when it has one) or, after decrypting, plain again.
    bool checkComplete(bool encrypted)
    {
        if (m_strongKeys) {
            return checkStrongComplete(encrypted);
        }
        bool ok = true;
        const std::vector<Original>& shape = treeShape();
        for (std::size_t i = 0; i < shape.size(); ++i) {
            const Original& original = shape[i];
            const fs::path folder = m_root / original.folder;
            const std::optional<std::string> hidden = hiddenNameOf(original.name);
            const bool changes = original.collected && !m_contents[i].isEmpty() && encrypted;
            const fs::path expected = changes && hidden ? folder / *hidden : folder / original.name;
            const std::optional<QByteArray> bytes = readFile(expected);
            if (!bytes || (changes ? !bytes->startsWith("ENC") : *bytes != m_contents[i])) {
                loss(expected, encrypted ? "not encrypted by a full run" : "not restored by a full run");
                ok = false;
            }
        }
        return ok;
    }

private:
    struct Hidden
    {
        fs::path path;
        StrongContent content;
        bool matched = false;
    };

    // Every "*.qrx" file of the tree, decrypted, by its folder and the name sealed inside.
    void findStrongHidden()
    {
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(m_root, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            const fs::path path = it->path();
            if (!isRegularFile(path) || !StrongFileCipher::isHiddenName(toQString(path.filename().string()))) {
                continue;
            }
            m_accounted.insert(path.string());
            Hidden hidden{path, decryptStrong(path, m_scratch, *m_strongKeys), false};
            const std::string name = hidden.content.ok ? toNative(hidden.content.name) : std::string();
            m_strongHidden[(path.parent_path() / name).string()].push_back(std::move(hidden));
        }
    }

    // The strong hidden copies of an original: each must decrypt to its bytes.
    std::vector<Hidden>& hiddenCopiesOf(const fs::path& plain) { return m_strongHidden[plain.string()]; }

    bool checkStrongOriginal(const Original& original, const QByteArray& bytes, Totals& totals)
    {
        const fs::path plain = m_root / original.folder / original.name;
        m_accounted.insert(plain.string());
        const bool plainThere = isRegularFile(plain);
        std::vector<Hidden>& hidden = hiddenCopiesOf(plain);
        for (Hidden& copy : hidden) {
            copy.matched = true;
        }
        if (!original.collected) {
            const std::optional<QByteArray> now = plainThere ? readFile(plain) : std::nullopt;
            if (!now || *now != bytes || !hidden.empty()) {
                return loss(plain, "a file the run never collects was changed");
            }
            return true;
        }
        if (!plainThere && hidden.empty()) {
            return loss(plain, "missing");
        }
        ++(hidden.empty() ? totals.strongPlain : totals.strongEncrypted);
        if (plainThere) {
            const std::optional<QByteArray> now = readFile(plain);
            if (!now) {
                return loss(plain, "unreadable");
            }
            if (*now != bytes) {
                if (hidden.empty()) {
                    --totals.strongPlain;
                    ++totals.strongEncrypted;
                }
                if (!StrongFileCipher::isStrongFile(toQString(plain.string()))) {
                    return loss(plain, "neither the original bytes nor a strong file");
                }
                const StrongContent content = decryptStrong(plain, m_scratch, *m_strongKeys);
                if (!content.ok) {
                    return loss(plain, "strong file does not decrypt: " + content.failure);
                }
                if (content.bytes != bytes || content.name != toQString(original.name)) {
                    return loss(plain, "strong file decrypts to another file");
                }
            }
        }
        for (const Hidden& copy : hidden) {
            if (copy.content.bytes != bytes) {
                return loss(copy.path, "hidden strong file decrypts to other bytes");
            }
        }
        if (plainThere && !hidden.empty()) {
            ++m_bothNames;
        }
        return true;
    }

    // After a full strong run: every collected file under one hidden name alone, or plain again.
    bool checkStrongComplete(bool encrypted)
    {
        findStrongHidden();
        bool ok = true;
        const std::vector<Original>& shape = treeShape();
        for (std::size_t i = 0; i < shape.size(); ++i) {
            const fs::path plain = m_root / shape[i].folder / shape[i].name;
            const std::vector<Hidden>& hidden = hiddenCopiesOf(plain);
            const bool changes = shape[i].collected && encrypted;
            const bool good = changes ? !isRegularFile(plain) && hidden.size() == 1 &&
                                            hidden.front().content.bytes == m_contents[i]
                                      : hidden.empty() && readFile(plain) == m_contents[i];
            if (!good) {
                loss(plain, encrypted ? "not encrypted by a full strong run" : "not restored by a full run");
                ok = false;
            }
        }
        m_strongHidden.clear();
        m_accounted.clear();
        return ok;
    }

    bool checkOriginal(const Original& original, const QByteArray& bytes)
    {
        const fs::path folder = m_root / original.folder;
        const fs::path plain = folder / original.name;
        const std::optional<std::string> hiddenName = hiddenNameOf(original.name);
        const std::optional<fs::path> hidden =
            hiddenName ? std::optional<fs::path>(folder / *hiddenName) : std::optional<fs::path>();
        m_accounted.insert(plain.string());
        if (hidden) {
            m_accounted.insert(hidden->string());
        }

        const bool plainThere = isRegularFile(plain);
        const bool hiddenThere = hidden && isRegularFile(*hidden);
        if (!original.collected) {
            // Never handed to the run: it must be exactly as it was.
            const std::optional<QByteArray> now = plainThere ? readFile(plain) : std::nullopt;
            if (!now || *now != bytes || hiddenThere) {
                return loss(plain, "a file the run never collects was changed");
            }
            return true;
        }
        if (!plainThere && !hiddenThere) {
            return loss(plain, "missing");
        }
        // Each copy present must be the plain bytes or a complete encrypted file of them.
        bool plainUnderHiddenName = false;
        for (const bool own : {true, false}) {
            if (own ? !plainThere : !hiddenThere) {
                continue;
            }
            const fs::path& where = own ? plain : *hidden;
            const std::optional<QByteArray> now = readFile(where);
            if (!now) {
                return loss(where, "unreadable");
            }
            if (*now == bytes) {
                plainUnderHiddenName = plainUnderHiddenName || !own;
                continue;
            }
            if (!now->startsWith("ENC")) {
                return loss(where, "neither the original bytes nor an encrypted file");
            }
            if (!decryptsTo(where, bytes)) {
                return false;
            }
        }
        if (plainUnderHiddenName && !plainThere) {
            // Decrypted but left under its hidden name alone, which no later run restores.
            return loss(*hidden, "plain bytes under the hidden name");
        }
        if (plainThere && hiddenThere) {
            ++m_bothNames;
        }
        return true;
    }

    // A complete encrypted file: the engine must turn it back into the original bytes.
    bool decryptsTo(const fs::path& where, const QByteArray& bytes)
    {
        const fs::path copy = m_scratch / "decrypted";
        std::error_code ec;
        fs::remove(copy, ec);
        clsBinaryEncryptor cipher;
        QString message;
        const QString keyText = TextCipher::encrypt(QString::fromUtf8(Password));
        if (!cipher.DecryptFile(toQString(where.string()), toQString(copy.string()), keyText, message)) {
            const QString why = message.isEmpty() ? cipher.lastFailure() : message;
            return loss(where, "encrypted file does not decrypt: " + why.toStdString());
        }
        const std::optional<QByteArray> decrypted = readFile(copy);
        fs::remove(copy, ec);
        if (!decrypted || *decrypted != bytes) {
            return loss(where, "encrypted file decrypts to other bytes (truncated or corrupted)");
        }
        return true;
    }

    bool loss(const fs::path& path, const std::string& what)
    {
        std::printf("%s: %s: %s\n", m_label.c_str(), fs::relative(path, m_root).c_str(), what.c_str());
        return false;
    }

    fs::path m_root;
    fs::path m_scratch;
    const std::vector<QByteArray>& m_contents;
    std::string m_label;
    std::set<std::string> m_accounted;
    long long m_bothNames = 0;
    RunKeyCache* m_strongKeys = nullptr;
    std::map<std::string, std::vector<Hidden>> m_strongHidden;

public:
    long long bothNames() const { return m_bothNames; }
};

// Reads every file of the tree over and over, under either of its names, while a run works on it,
// in small pieces with pauses so that files are replaced while they are open. Every read must
// give the original bytes or exactly the encrypted file the run makes of them.
class ConcurrentReader
{
public:
    ConcurrentReader(const fs::path& root, const fs::path& scratch, const std::vector<QByteArray>& contents)
    {
        const QString keyText = TextCipher::encrypt(QString::fromUtf8(Password));
        const std::vector<Original>& shape = treeShape();
        for (std::size_t i = 0; i < shape.size(); ++i) {
            Target target;
            target.names.push_back(root / shape[i].folder / shape[i].name);
            if (const std::optional<std::string> hidden = hiddenNameOf(shape[i].name)) {
                target.names.push_back(root / shape[i].folder / *hidden);
            }
            target.plain = contents[i];
            // The cipher has no randomness: the same bytes and password give the same file.
            const fs::path copy = scratch / "expected";
            if (!contents[i].isEmpty() && writeFile(copy, contents[i])) {
                clsBinaryEncryptor cipher;
                QString message;
                if (cipher.EncryptFile(toQString(copy.string()), toQString(copy.string()), keyText, message)) {
                    target.encrypted = readFile(copy).value_or(QByteArray());
                }
            }
            std::error_code ec;
            fs::remove(copy, ec);
            m_targets.push_back(std::move(target));
        }
    }
    ConcurrentReader(const ConcurrentReader&) = delete;
    ConcurrentReader& operator=(const ConcurrentReader&) = delete;
    ~ConcurrentReader() { stop(); }

    void start()
    {
        m_thread = std::thread([this] { loop(); });
    }

    void stop()
    {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

    long long reads() const { return m_reads; }
    const std::vector<std::string>& torn() const { return m_torn; }

private:
    struct Target
    {
        std::vector<fs::path> names;
        QByteArray plain;
        QByteArray encrypted;
    };

    void loop()
    {
        while (!m_stop) {
            for (const Target& target : m_targets) {
                for (const fs::path& name : target.names) {
                    if (m_stop) {
                        return;
                    }
                    readOne(target, name);
                }
            }
        }
    }

    void readOne(const Target& target, const fs::path& name)
    {
        const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            return; // not under this name now
        }
        QByteArray bytes;
        char buffer[64 * 1024];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof(buffer));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                break;
            }
            bytes.append(buffer, got);
            // A pause between pieces, so that the file is often replaced while it is open.
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        ::close(fd);
        ++m_reads;
        if (bytes != target.plain && bytes != target.encrypted) {
            m_torn.push_back(name.string() + ": read " + std::to_string(bytes.size()) +
                             " bytes, neither the old nor the new content (plain " +
                             std::to_string(target.plain.size()) + ", encrypted " +
                             std::to_string(target.encrypted.size()) + ")");
        }
    }

    std::vector<Target> m_targets;
    std::atomic<bool> m_stop{false};
    std::atomic<long long> m_reads{0};
    std::vector<std::string> m_torn;
    std::thread m_thread;
};

std::optional<Settings> parseArguments(int argc, char** argv)
{
    Settings settings;
    settings.seed = std::random_device()();
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--trials" && hasValue) {
            settings.trials = std::atoi(argv[++i]);
        } else if (argument == "--seed" && hasValue) {
            settings.seed = std::strtoull(argv[++i], nullptr, 10);
        } else if (argument == "--dir" && hasValue) {
            settings.dir = argv[++i];
        } else if (argument == "--small") {
            settings.smallOnly = true;
        } else {
            std::fprintf(stderr, "Usage: soak [--trials N] [--seed S] [--dir FOLDER] [--small]\n");
            return std::nullopt;
        }
    }
    if (settings.trials < 1) {
        std::fprintf(stderr, "soak: --trials needs a positive number\n");
        return std::nullopt;
    }
    if (settings.dir.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        settings.dir = tmp && *tmp ? tmp : "/tmp";
    }
    return settings;
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<Settings> settings = parseArguments(argc, argv);
    if (!settings) {
        return 2;
    }
    ::setenv("QUORRIX_PASSWORD", Password, 1);
    std::string work = (fs::path(settings->dir) / "quorrix-soak-XXXXXX").string();
    if (!::mkdtemp(work.data())) {
        std::perror("soak: mkdtemp");
        return 2;
    }
    const fs::path workRoot(work);
    // The checks decrypt every encrypted copy into the scratch folder; on a memory file system the
    // cipher's syncs of those copies cost nothing.
    std::string scratchFolder = "/dev/shm/quorrix-soak-scratch-XXXXXX";
    const fs::path scratch = fs::is_directory("/dev/shm") && ::mkdtemp(scratchFolder.data())
                                 ? fs::path(scratchFolder)
                                 : workRoot / "scratch";
    fs::create_directories(scratch);
    std::mt19937_64 random(settings->seed);
    Totals totals;
    std::vector<QByteArray> contents;
    int status = 0;

    // The strong trials' checks share one key cache: one hash for every run salt they meet.
    RunKeyCache strongKeys(QString::fromUtf8(Password));
    // The calibration: one full encryption and one full decryption of each tree, each checked, in
    // either format; and the strong run of one small file, which is mostly the password hash.
    const fs::path calibration = workRoot / "calibration";
    std::error_code ec;
    const auto calibrate = [&](const std::vector<Original>& shape, bool strong, long long& fullEncrypt,
                               long long& fullDecrypt) {
        g_shape = &shape;
        fullEncrypt = -1;
        fullDecrypt = -1;
        if (buildTree(calibration, random, contents)) {
            fullEncrypt = runToEnd("encrypt", calibration, strong);
            TreeCheck check(calibration, scratch, contents, "calibration", strong ? &strongKeys : nullptr);
            if (fullEncrypt >= 0 && check.checkComplete(true)) {
                fullDecrypt = runToEnd("decrypt", calibration);
                if (fullDecrypt >= 0 && !check.checkComplete(false)) {
                    fullDecrypt = -1;
                }
            }
        }
        fs::remove_all(calibration, ec);
        return fullEncrypt >= 0 && fullDecrypt >= 0;
    };
    // The full runs' times in microseconds, by format (classic, strong).
    long long fullEncrypt[2] = {-1, -1};
    long long fullDecrypt[2] = {-1, -1};
    long long smallEncrypt[2] = {-1, -1};
    long long smallDecrypt[2] = {-1, -1};
    long long strongHash = -1;
    bool calibrated = true;
    if (!settings->smallOnly) {
        calibrated = calibrate(mixedShape(), false, fullEncrypt[0], fullDecrypt[0]) &&
                     calibrate(mixedShape(), true, fullEncrypt[1], fullDecrypt[1]);
    }
    calibrated = calibrated && calibrate(manySmallShape(), false, smallEncrypt[0], smallDecrypt[0]) &&
                 calibrate(manySmallShape(), true, smallEncrypt[1], smallDecrypt[1]);
    if (calibrated) {
        const fs::path one = calibration / "one small file";
        fs::create_directories(calibration, ec);
        if (writeFile(one, randomBytes(random, SizeClass::Small))) {
            strongHash = runToEnd("encrypt", std::vector<std::string>{one.string()}, true);
        }
        fs::remove_all(calibration, ec);
    }
    if (strongHash < 0) {
        std::fprintf(stderr, "soak: the full runs of the calibration did not succeed\n");
        fs::remove_all(workRoot, ec);
        return 2;
    }
    std::printf("seed %llu; ", static_cast<unsigned long long>(settings->seed));
    if (!settings->smallOnly) {
        std::printf("full run: encrypt %.0f ms, decrypt %.0f ms; strong: encrypt %.0f ms, decrypt %.0f ms; ",
                    fullEncrypt[0] / 1000.0, fullDecrypt[0] / 1000.0, fullEncrypt[1] / 1000.0,
                    fullDecrypt[1] / 1000.0);
    }
    std::printf("strong, one small file %.0f ms; 2,000 small files: encrypt %.0f ms, decrypt %.0f ms; "
                "strong: encrypt %.0f ms, decrypt %.0f ms\n",
                strongHash / 1000.0, smallEncrypt[0] / 1000.0, smallDecrypt[0] / 1000.0, smallEncrypt[1] / 1000.0,
                smallDecrypt[1] / 1000.0);
    std::fflush(stdout);

    int trials = 0;
    int killed = 0;
    int trialsOfKind[KindCount] = {};
    for (int trial = 1; trial <= settings->trials; ++trial) {
        const Kind kind = settings->smallOnly
                              ? static_cast<Kind>(int(Kind::SmallEncrypt) + (trial - 1) % SmallKindCount)
                              : static_cast<Kind>((trial - 1) % KindCount);
        const bool small = kind >= Kind::SmallEncrypt;
        g_shape = small ? &manySmallShape() : &mixedShape();
        const fs::path tree = workRoot / ("trial " + std::to_string(trial));
        if (!buildTree(tree, random, contents)) {
            status = 2;
            break;
        }
        const bool strong = kind == Kind::KillStrongEncrypt || kind == Kind::KillStrongDecrypt ||
                            kind == Kind::SmallStrongEncrypt || kind == Kind::SmallStrongDecrypt;
        bool prepared = true;
        if (kind == Kind::KillDecrypt || kind == Kind::KillStrongDecrypt) {
            prepared = runToEnd("encrypt", tree, strong) >= 0;
        } else if (kind == Kind::SmallDecrypt || kind == Kind::SmallStrongDecrypt) {
            // The disk's speed drifts over a long soak: the full run just made sets the range of the
            // delays from now on, so that the kills keep landing inside the runs.
            const long long full = runToEnd("encrypt", tree, strong);
            prepared = full >= 0;
            smallEncrypt[strong] = smallDecrypt[strong] = std::max(full, 1LL);
        } else if (kind == Kind::EncryptAndDecrypt) {
            // Every other collected file encrypted with its name hidden: work for both runs.
            std::vector<std::string> half;
            const std::vector<Original>& shape = treeShape();
            for (std::size_t i = 0; i < shape.size(); ++i) {
                if (shape[i].collected && i % 2 == 0) {
                    half.push_back((tree / shape[i].folder / shape[i].name).string());
                }
            }
            prepared = runToEnd("encrypt", half) >= 0;
        }
        if (!prepared) {
            status = 2;
            break;
        }

        std::string label = "trial " + std::to_string(trial) + " (" + kindName(kind);
        const bool decryptFirst = kind == Kind::KillDecrypt || kind == Kind::KillStrongDecrypt ||
                                  kind == Kind::SmallDecrypt || kind == Kind::SmallStrongDecrypt ||
                                  (kind == Kind::Reader && trial % 2 == 0);
        const long long full = small ? (decryptFirst ? smallDecrypt[strong] : smallEncrypt[strong])
                                     : (decryptFirst ? fullDecrypt[strong] : fullEncrypt[strong]);
        // A strong run spends its first moment hashing the password and touches no file meanwhile:
        // three kills in four come after the hash of a small run.
        const long long earliest = strong && random() % 4 != 0 ? std::min(strongHash, full) : 0;
        const long long delay =
            earliest + static_cast<long long>(random() % static_cast<std::uint64_t>(full - earliest + 1));
        std::unique_ptr<ConcurrentReader> reader;
        if (kind == Kind::Reader) {
            reader = std::make_unique<ConcurrentReader>(tree, scratch, contents);
            label += decryptFirst ? ", decrypt" : ", encrypt";
            reader->start();
        }
        std::vector<pid_t> runs;
        runs.push_back(startCli(decryptFirst ? "decrypt" : "encrypt", tree, strong));
        if (kind == Kind::TwoEncrypts) {
            runs.push_back(startCli("encrypt", tree));
        } else if (kind == Kind::EncryptAndDecrypt) {
            runs.push_back(startCli("decrypt", tree));
        }
        bool forked = true;
        for (const pid_t pid : runs) {
            forked = forked && pid > 0;
        }
        if (!forked) {
            std::perror("soak: fork");
            status = 2;
            break;
        }
        if (kind == Kind::Reader) {
            for (const pid_t pid : runs) {
                reap(pid);
            }
            reader->stop();
            totals.reads += reader->reads();
            for (const std::string& torn : reader->torn()) {
                std::printf("%s): torn read: %s\n", label.c_str(), torn.c_str());
                ++totals.tornReads;
            }
        } else {
            // One run (the first, or for the mixed trial either) is killed at a random moment; a
            // second one goes on to its end.
            const std::size_t victim = kind == Kind::EncryptAndDecrypt ? std::size_t(random() % 2) : 0;
            std::this_thread::sleep_for(std::chrono::microseconds(delay));
            ::kill(runs[victim], SIGKILL);
            ++killed;
            for (std::size_t i = 0; i < runs.size(); ++i) {
                if (!reap(runs[i]) && i == victim) {
                    ++totals.killedMidway;
                }
            }
            label += runs.size() > 1 ? std::string(", killed the ") + (victim == 0 ? "first" : "second") : "";
            label += " at " + std::to_string(delay / 1000) + " ms";
        }

        TreeCheck(tree, scratch, contents, label + ")", strong ? &strongKeys : nullptr).run(totals);
        fs::remove_all(tree, ec);
        ++trials;
        ++trialsOfKind[int(kind)];
    }
    fs::remove_all(workRoot, ec);
    fs::remove_all(scratch, ec);

    std::printf("killed before the end: %d of %d killed runs; leftover temporary files: %lld, all named "
                ".<name>.quorrix-tmp-XXXXXX\n",
                totals.killedMidway, killed, totals.leftovers);
    std::printf("files under both names after two runs at once (none lost): %lld\n", totals.bothNames);
    std::printf("strong trials: %lld files found encrypted, %lld plain\n", totals.strongEncrypted,
                totals.strongPlain);
    std::printf("concurrent reads: %lld, torn (neither old nor new content): %lld\n", totals.reads, totals.tornReads);
    std::printf("trials by kind:");
    for (int kind = 0; kind < KindCount; ++kind) {
        if (trialsOfKind[kind] > 0) {
            std::printf(" %s %d;", kindName(static_cast<Kind>(kind)), trialsOfKind[kind]);
        }
    }
    std::printf("\n%d trials, %lld files checked, %lld lost\n", trials, totals.checked, totals.lost);
    if (status != 0) {
        return status;
    }
    return totals.lost == 0 && totals.tornReads == 0 ? 0 : 1;
}
