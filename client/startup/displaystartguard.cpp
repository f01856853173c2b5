/*
 * Swaps Qt's message handler for the lifetime of one object and collects what arrives in a list. A
 * fatal message ends the process with a single line, and the collected messages are then dropped.
 * Otherwise the destructor puts the earlier handler back and replays them in order.
 */
#include "client/startup/displaystartguard.h"

#include "client/startup/commandline.h"

#include <QList>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace parvane {

namespace {

struct Held {
    QtMsgType type;
    QByteArray category;
    QString text;
};

// A message handler is a plain function without a user pointer, so its state has to be global.
// That allows one guard at a time.
QList<Held>* held = nullptr;
QByteArray* askedPlatform = nullptr;

void holdBack(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        std::fputs(displayFailedLine(*askedPlatform).constData(), stderr);
        // _Exit() runs no destructors or exit handlers and need not flush streams, hence the
        // explicit flush.
        std::fflush(stderr);
        std::_Exit(ExitNoDisplay); // Qt is half made: nothing of it may run on
    }
    // The category is copied because the context's pointers need not outlive this call.
    held->append({type, context.category ? QByteArray(context.category) : QByteArray(), text});
}

} // namespace

QByteArray displayFailedLine(const QByteArray& platform) {
    const QString name = platform.isEmpty() ? QString() : QString::fromLocal8Bit(platform) + u' ';
    return (QStringLiteral("parvane: не удалось открыть дисплей ") + name +
            QStringLiteral("(нет модуля Qt для него или сеанс не отвечает): клиенту нужен "
                           "рабочий стол\n"))
        .toLocal8Bit();
}

DisplayStartGuard::DisplayStartGuard(const QByteArray& platform) {
    held = new QList<Held>;
    // Both objects must exist before the handler is installed, as it uses them without a check.
    askedPlatform = new QByteArray(platform);
    m_previous = qInstallMessageHandler(holdBack);
}

DisplayStartGuard::~DisplayStartGuard() {
    // Restored before the replay, or messages logged meanwhile would be appended to the list being
    // walked.
    qInstallMessageHandler(m_previous);
    for (const Held& message : std::as_const(*held)) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
        if (m_previous)
            m_previous(message.type, context, message.text);
        else
            qt_message_output(message.type, context, message.text);
    }
    delete std::exchange(held, nullptr);
    delete std::exchange(askedPlatform, nullptr);
}

} // namespace parvane
