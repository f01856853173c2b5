#include "client/history/historysearch.h"

#include <algorithm>

namespace parvane {

namespace {

struct Word {
    int start;
    int length;
    QString form;
};

// Runs of letters and digits, as the index's tokenizer cuts them.
QList<Word> wordsOf(const QString& text) {
    QList<Word> words;
    int i = 0;
    while (i < text.size()) {
        if (!text.at(i).isLetterOrNumber()) {
            ++i;
            continue;
        }
        const int start = i;
        while (i < text.size() && text.at(i).isLetterOrNumber())
            ++i;
        words.append({start, i - start, searchForm(text.mid(start, i - start))});
    }
    return words;
}

QStringList formsOf(const QString& text) {
    QStringList forms;
    for (const Word& word : wordsOf(text))
        forms.append(word.form);
    return forms;
}

// A single word matches the words it begins; the words of a phrase match whole words.
bool matchesAt(const QList<Word>& words, int at, const QStringList& phrase) {
    if (at + phrase.size() > words.size())
        return false;
    if (phrase.size() == 1)
        return words.at(at).form.startsWith(phrase.first());
    for (int k = 0; k < phrase.size(); ++k) {
        if (words.at(at + k).form != phrase.at(k))
            return false;
    }
    return true;
}

} // namespace

QString searchForm(const QString& text) {
    QString form = text.toLower();
    form.replace(QChar(0x0451), QChar(0x0435)); // "ё" is searched as "е"
    return form;
}

HistoryQuery parseHistoryQuery(const QString& typed) {
    HistoryQuery query;
    const QStringList parts = typed.split(u'"');
    // Even parts lie outside quotes (each word a query of its own), odd parts inside.
    for (int i = 0; i < parts.size(); ++i) {
        const QStringList forms = formsOf(parts.at(i));
        if (i % 2 == 1 && !forms.isEmpty()) {
            query.phrases.append(forms);
            continue;
        }
        for (const QString& form : forms)
            query.phrases.append(QStringList{form});
    }
    return query;
}

QString ftsExpression(const HistoryQuery& query) {
    QStringList terms;
    for (const QStringList& phrase : query.phrases) {
        const QString quoted = u'"' + phrase.join(u' ') + u'"';
        terms.append(phrase.size() == 1 ? quoted + u'*' : quoted);
    }
    return terms.join(u' ');
}

QList<TextSpan> matchSpans(const QString& text, const HistoryQuery& query) {
    const QList<Word> words = wordsOf(text);
    QList<TextSpan> spans;
    int coveredTo = 0; // no span starts inside the one before
    for (int at = 0; at < words.size(); ++at) {
        if (words.at(at).start < coveredTo)
            continue;
        int longest = 0;
        for (const QStringList& phrase : query.phrases) {
            if (matchesAt(words, at, phrase))
                longest = std::max(longest, int(phrase.size()));
        }
        if (longest == 0)
            continue;
        const Word& last = words.at(at + longest - 1);
        spans.append({words.at(at).start, last.start + last.length - words.at(at).start});
        coveredTo = last.start + last.length;
    }
    return spans;
}

} // namespace parvane
