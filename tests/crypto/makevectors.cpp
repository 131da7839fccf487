// Writes the strong format's known-answer vectors.
//
//     strong_vectors --json            the vectors as committed in tests/crypto/vectors/vectors.json
//     strong_vectors --write FOLDER    every vector file, encrypted by the program, into FOLDER,
//                                      and "made.qrx": a file of the writer's usual parameters
//
// Every secret here is a published test value; the program's real runs never take these paths.

#include "crypto/runkey.h"
#include "crypto/strongfilecipher.h"
#include "scriptedrandom.h"
#include "strongvectors.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv)
{
    ScriptedRandom::install();
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 2 && arguments[1] == QStringLiteral("--json")) {
        QTemporaryDir folder;
        const QJsonObject vectors = StrongVectors::describe(folder.path());
        if (vectors.isEmpty()) {
            std::fputs("strong_vectors: the vectors could not be made\n", stderr);
            return 1;
        }
        std::fputs(QJsonDocument(vectors).toJson(QJsonDocument::Indented).constData(), stdout);
        return 0;
    }
    if (arguments.size() == 3 && arguments[1] == QStringLiteral("--write")) {
        const QString folder = arguments[2];
        const std::optional<RunKey> runKey = RunKey::derive(StrongVectors::password(), StrongVectors::parameters());
        for (const StrongVectors::FileVector& vector : StrongVectors::files()) {
            if (!runKey || !StrongVectors::encrypt(vector, *runKey, folder)) {
                std::fprintf(stderr, "strong_vectors: %s could not be made\n", qPrintable(vector.id));
                return 1;
            }
        }
        // A file as a real run writes it: random salts, t = 3, m = 256 MiB (or 64 MiB).
        const QString made = folder + QStringLiteral("/made.qrx");
        QFile plain(made);
        if (!plain.open(QIODevice::WriteOnly) || plain.write("made by a real run\n") < 0) {
            return 1;
        }
        plain.close();
        const std::optional<RunKey> writerKey = RunKey::deriveForWriting(StrongVectors::password());
        StrongFileCipher cipher;
        if (!writerKey || !cipher.encrypt(made, made, *writerKey, QStringLiteral("made.txt"), false).ok()) {
            std::fputs("strong_vectors: made.qrx could not be made\n", stderr);
            return 1;
        }
        return 0;
    }
    std::fputs("usage: strong_vectors --json | --write FOLDER\n", stderr);
    return 2;
}
