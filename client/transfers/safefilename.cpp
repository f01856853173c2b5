/*
 * Turns names that came with an offer into names for the local disk. safeFileName() replaces
 * characters, strips the end, guards reserved names and cuts the length, in that order;
 * safeRelativePath() applies it to each part of a path, and freeName() adds a number when a name
 * is taken.
 */
#include "client/transfers/safefilename.h"

#include <QRegularExpression>
#include <QStringList>

namespace parvane::transfers {

namespace {

// Room for " (999)" within the 255 bytes that ext4 and NTFS take.
constexpr qsizetype MaxNameBytes = 240;
constexpr int MaxClashes = 1000;

// Other_Format takes in the invisible marks that turn the direction of text, which could make an
// extension read as another.
bool isUnsafe(QChar c) {
    return c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Format ||
           QStringView(u"/\\<>:\"|?*").contains(c);
}

bool isReservedOnWindows(const QString& name) {
    static const QRegularExpression reserved(
        QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])( *\\..*)?$"),
        QRegularExpression::CaseInsensitiveOption);
    return reserved.match(name).hasMatch();
}

// Cuts the part before the extension until the whole fits, never inside a character.
QString fitted(const QString& name) {
    if (name.toUtf8().size() <= MaxNameBytes)
        return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // An extension counts up to 16 units with its dot, so 300 letters and .txt become 236 letters
    // and .txt; a longer one is cut like the rest.
    const QString extension = dot > 0 && name.size() - dot <= 16 ? name.sliced(dot) : QString();
    QString base = name.first(name.size() - extension.size());
    while (!base.isEmpty() && (base + extension).toUtf8().size() > MaxNameBytes) {
        base.chop(1);
        // A high surrogate left at the end is half a character, so it goes too.
        if (!base.isEmpty() && base.back().isHighSurrogate())
            base.chop(1);
    }
    return base + extension;
}

} // namespace

QString safeFileName(const QString& name) {
    QString safe;
    safe.reserve(name.size());
    for (const QChar c : name)
        safe.append(isUnsafe(c) ? QLatin1Char('_') : c);
    // A name of dots alone ends up empty here and becomes the fallback name.
    while (!safe.isEmpty() && (safe.back() == QLatin1Char('.') || safe.back() == QLatin1Char(' ')))
        safe.chop(1);
    if (isReservedOnWindows(safe))
        safe.prepend(QLatin1Char('_'));
    safe = fitted(safe);
    return safe.isEmpty() ? QStringLiteral("файл") : safe;
}

QString safeRelativePath(const QString& path) {
    QStringList parts;
    for (const QString& part : path.split(QRegularExpression(QStringLiteral("[/\\\\]")))) {
        if (!part.isEmpty() && part != QLatin1String(".") && part != QLatin1String(".."))
            parts.append(safeFileName(part));
    }
    return parts.join(QLatin1Char('/'));
}

QString freeName(const QString& name, const std::function<bool(const QString&)>& taken) {
    if (!taken(name))
        return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.first(dot) : name;
    const QString extension = dot > 0 ? name.sliced(dot) : QString();
    // Tries (2) to (999); a.tar.gz becomes a.tar (2).gz, as the last dot counts.
    for (int n = 2; n < MaxClashes; ++n) {
        const QString candidate = QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(extension);
        if (!taken(candidate))
            return candidate;
    }
    return {};
}

} // namespace parvane::transfers
