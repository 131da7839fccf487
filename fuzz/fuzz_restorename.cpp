// Fuzzes the restoring of hidden file names. A file whose name ends in "_enc" may be anybody's,
// so the text before the first "_" is foreign input: whenever HiddenName::restore answers a name,
// that name must be a plain file name in the same folder (not empty, not "." or "..", without "/"
// or NUL), and it must come from the hex form that hide() makes of it, the case of the hex digits
// aside. Names are also tried the way the batch run splits them, and every name that hide() accepts
// must be restored to itself, from its hex form in either case.

#include "batch/hiddenname.h"
#include "engine/codepage.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_restorename: invariant broken: %s\n", what);
        std::abort();
    }
}

void checkRestored(const QString& firstPart)
{
    const std::optional<QString> name = HiddenName::restore(firstPart);
    if (!name) {
        return;
    }
    check(HiddenName::isHexForm(firstPart), "restored only from a hex form");
    check(!name->isEmpty(), "not empty");
    check(*name != QLatin1String(".") && *name != QLatin1String(".."), "not . or ..");
    check(!name->contains(u'/'), "no /");
    check(!name->contains(QChar(u'\0')), "no NUL");
    const std::optional<QString> hidden = HiddenName::hide(*name);
    check(hidden && QString::compare(*hidden, firstPart, Qt::CaseInsensitive) == 0,
          "restored only from the form hide() makes, in either case");
}

void checkText(const QString& text)
{
    checkRestored(text);
    // As the batch run reads a file name: split at every "_", restore the first part when the
    // last one is "enc" in any case.
    const QStringList parts = text.split(u'_');
    if (parts.size() > 1 && parts.last().toLower() == QLatin1String("enc")) {
        checkRestored(parts.first());
    }
    // Whatever hide() accepts comes back as itself.
    if (const std::optional<QString> hex = HiddenName::hide(text); hex && HiddenName::isPlainFileName(text)) {
        check(HiddenName::isHexForm(*hex), "a hidden name is a hex form");
        check(HiddenName::restore(*hex) == text, "a hidden name is restored to itself");
        check(HiddenName::restore(hex->toLower()) == text, "a lowered hidden name is restored to itself");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const auto* bytes = reinterpret_cast<const char*>(data);
    const auto length = static_cast<qsizetype>(size);
    checkText(QString::fromUtf8(bytes, length));
    checkText(CodePage::decode(QByteArrayView(bytes, length)));
    return 0;
}
