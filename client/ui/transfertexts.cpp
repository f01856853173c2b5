/*
 * Builds the Russian texts for file transfers from a transfer's or channel's current values;
 * nothing is kept between calls. The window's state cell starts at phaseText, which picks
 * sendingPhase or receivingPhase by direction, and a failure goes on through faultText to
 * relayFault. Peers come as wire entries and pass through nickname before they are joined to a
 * text. Where there is nothing to tell, the status texts are empty strings, so a caller can test
 * the result itself.
 */
#include "client/ui/transfertexts.h"

#include "client/ui/wiretext.h"
#include "protocol/entry.h"

#include <QLocale>

namespace parvane::ui::texts {

using transfers::ChannelStatus;
using transfers::TransferInfo;
using Phase = TransferInfo::Phase;
using Fault = TransferInfo::Fault;
using RecipientState = transfers::SendingTransfer::RecipientState;
using channel::ErrorCode;

namespace {

// The name is cut out of the wire bytes first and decoded after, since entryName works on the
// entry as received.
QString nickname(const QByteArray& entry) {
    return fromWire(entryName(entry));
}

// Names keep the order of info.recipients. The result is empty when nobody is in that state, which
// phaseText relies on to leave out its suffix.
QString nicknames(const TransferInfo& info, RecipientState state) {
    QStringList names;
    for (const auto& recipient : info.recipients) {
        if (recipient.state == state)
            names.append(nickname(recipient.entry));
    }
    return names.join(QStringLiteral(", "));
}

// A fingerprint that may break after each of its colons, so that a narrow banner wraps it.
QString breakable(const QString& fingerprint) {
    // Works on a copy because replace edits in place. The zero-width space is invisible but
    // remains a character of the text: "AB:CD" grows from five characters to six, so the result is
    // for display and not for comparing keys.
    QString text = fingerprint;
    return text.replace(QLatin1Char(':'), QStringLiteral(":\u200B"));
}

// These texts start in lower case because they end up after "Не отправлен: " or "Не получен: ". A
// code without a case of its own gets the general text of the default branch.
QString relayFault(ErrorCode code) {
    switch (code) {
    case ErrorCode::NoRecipients:
        return QStringLiteral("программа адресата не принимает файлы");
    case ErrorCode::FileTooLarge:
        return QStringLiteral("файл больше, чем принимает сервер");
    case ErrorCode::SenderQuota:
        return QStringLiteral("на сервере занято всё место для файлов этого компьютера");
    case ErrorCode::SpoolFull:
        return QStringLiteral("на сервере нет места");
    case ErrorCode::DiskFailure:
        return QStringLiteral("сервер не смог записать или прочитать файл");
    case ErrorCode::HashMismatch:
        return QStringLiteral("файл повреждён в пути");
    case ErrorCode::NotRegistered:
        return QStringLiteral("этого компьютера нет в списке сервера");
    case ErrorCode::NotRecipient:
        return QStringLiteral("файл предназначен другому компьютеру");
    case ErrorCode::UnknownTransfer:
        return QStringLiteral("файла больше нет на сервере");
    case ErrorCode::WrongOffset:
    case ErrorCode::SizeMismatch:
        return QStringLiteral("байты пришли не по порядку");
    default:
        return QStringLiteral("ошибка сервера");
    }
}

// relayError is read only when the fault is Relay; the other faults are told from the fault alone.
// There is no default branch, so a compiler that checks enum switches can point out an enumerator
// left out here.
QString faultText(const TransferInfo& info) {
    switch (info.fault) {
    case Fault::None:
        return {};
    case Fault::Relay:
        return relayFault(info.relayError);
    case Fault::SourceUnreadable:
        return QStringLiteral("файл не читается");
    case Fault::SourceChanged:
        return QStringLiteral("файл изменился во время отправки");
    case Fault::DiskFailure:
        return QStringLiteral("не удалось записать файл на диск");
    case Fault::HashMismatch:
        return QStringLiteral("полученный файл не совпал с отправленным");
    }
    return {};
}

QString sendingPhase(const TransferInfo& info) {
    switch (info.phase) {
    case Phase::Preparing:
        return QStringLiteral("Подготовка");
    case Phase::Queued:
        return QStringLiteral("В очереди");
    case Phase::Offered:
        // One phase has two texts, told apart by position. With size 1000, position 400 still
        // waits for the server, while position 1000 waits for the recipients' answer. An empty
        // file has nothing to wait for at the server and goes straight to the second text.
        return info.size > 0 && info.position < info.size ? QStringLiteral("Ждёт сервера")
                                                          : QStringLiteral("Ждёт ответа");
    case Phase::Uploading:
    case Phase::Downloading:
        return QStringLiteral("Отправляется");
    case Phase::Waiting:
        // Only recipients in state Away are named; those in any other state don't appear in this
        // text.
        return QStringLiteral("Ждёт, когда появится: ") + nicknames(info, RecipientState::Away);
    case Phase::Done:
        return QStringLiteral("Доставлен");
    case Phase::Declined:
        return QStringLiteral("Отклонён");
    case Phase::Failed:
        return QStringLiteral("Не отправлен: ") + faultText(info);
    case Phase::Cancelled:
        return QStringLiteral("Отменён");
    }
    return {};
}

// The receiving user sees fewer steps than the sender: the phases between the offer and the end
// share one text. Cancelled is worded as the sender's act here, unlike in sendingPhase.
QString receivingPhase(const TransferInfo& info) {
    switch (info.phase) {
    case Phase::Offered:
        return QStringLiteral("Ждёт вашего ответа");
    case Phase::Preparing:
    case Phase::Queued:
    case Phase::Uploading:
    case Phase::Downloading:
    case Phase::Waiting:
        return QStringLiteral("Принимается");
    case Phase::Done:
        return QStringLiteral("Сохранён");
    case Phase::Declined:
        return QStringLiteral("Отклонён");
    case Phase::Failed:
        return QStringLiteral("Не получен: ") + faultText(info);
    case Phase::Cancelled:
        return QStringLiteral("Отозван отправителем");
    }
    return {};
}

// Hours appear only from 3600 seconds on, and the leading field is never padded: 75 gives "1:15",
// 3725 gives "1:02:05", and 5 gives "0:05".
QString duration(std::chrono::seconds left) {
    const qint64 s = left.count();
    return s >= 3600 ? QStringLiteral("%1:%2:%3")
                           .arg(s / 3600)
                           .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
                           .arg(s % 60, 2, 10, QLatin1Char('0'))
                     : QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

QString sendFileCaption() {
    return QStringLiteral("Отправить файл…");
}
QString transfersCaption() {
    return QStringLiteral("Передачи файлов");
}
QString saveCaption() {
    return QStringLiteral("Сохранить");
}
QString declineCaption() {
    return QStringLiteral("Отклонить");
}
QString openCaption() {
    return QStringLiteral("Открыть");
}
QString showInFolderCaption() {
    return QStringLiteral("Показать в папке");
}
QString cancelTransferCaption() {
    return QStringLiteral("Отменить");
}
QString chooseFilesTitle() {
    return QStringLiteral("Какие файлы отправить");
}
QString chooseFolderTitle() {
    return QStringLiteral("Куда сохранить");
}

// The senders must be readable nicknames already, not wire entries; they are joined as given, so a
// repeated name would show twice.
QString offerTitle(const QStringList& senders) {
    return QStringLiteral("Файл от ") + senders.join(QStringLiteral(", "));
}

QString offeredFilesName() {
    return QStringLiteral("Предложенные файлы");
}

// A file "a.txt" of 2048 bytes in folder "docs" reads "docs/a.txt (2,0 КБ)"; without a folder the
// slash goes too.
QString offerLine(const TransferInfo& offer) {
    const QString name =
        offer.folder.isEmpty() ? offer.name : offer.folder + QLatin1Char('/') + offer.name;
    // Both values go into one arg call, which fills the places in a single pass. With chained
    // calls, a file name containing "%2" would be taken for a place to fill.
    return QStringLiteral("%1 (%2)").arg(name, sizeText(offer.size));
}

// Ready gives the empty string, which is how a caller learns that the file commands may be on.
// Each refused state has its own reason, so the user can tell a key problem from a server that is
// merely out of reach.
QString filesUnavailable(const ChannelStatus& status) {
    switch (status.state) {
    case ChannelStatus::State::Ready:
        return {};
    case ChannelStatus::State::Connecting:
        return QStringLiteral("Соединение с сервером для файлов ещё не установлено");
    case ChannelStatus::State::NoChannel:
        return QStringLiteral(
            "Сервер не принимает файлы: на нём работает прежняя версия сервера без канала для "
            "файлов");
    case ChannelStatus::State::Unreachable:
        return QStringLiteral("Сервер недоступен для передачи файлов");
    case ChannelStatus::State::NotChannel:
        return QStringLiteral("На порту для файлов отвечает не сервер Parvane");
    case ChannelStatus::State::NoFiles:
        return QStringLiteral("Сервер не принимает файлы");
    case ChannelStatus::State::KeyChanged:
        return QStringLiteral("Ключ сервера сменился: файлы не передаются, пока вы не примете "
                              "новый ключ");
    case ChannelStatus::State::KeyNotPreset:
        return QStringLiteral("Ключ сервера не тот, что задал администратор: файлы не "
                              "передаются");
    case ChannelStatus::State::BadPreset:
        return QStringLiteral("Ключ сервера, заданный администратором, записан неверно: файлы "
                              "не передаются");
    }
    return {};
}

// Only KeyChanged has a banner. KeyNotPreset and BadPreset also stop files, but they are explained
// by filesUnavailable alone.
QString relayKeyBanner(const ChannelStatus& status) {
    if (status.state != ChannelStatus::State::KeyChanged)
        return {};
    return QStringLiteral("Ключ сервера сменился! Был: %1, теперь: %2")
        .arg(breakable(status.trustedFingerprint), breakable(status.offeredFingerprint));
}

// Does not look at the state itself, so it is for a status that carries both fingerprints. They
// are inserted as they are, without the break characters that relayKeyBanner adds.
QString relayKeyQuestion(const ChannelStatus& status) {
    return QStringLiteral(
               "Ключ сервера для файлов сменился.\n\nБыл: %1\nТеперь: %2\n\nЕсли администратор "
               "не менял ключ сервера, за сервер может выдавать себя чужая программа. Спросите "
               "администратора, какой ключ у сервера.\n\nПринять новый ключ?")
        .arg(status.trustedFingerprint, status.offeredFingerprint);
}

QString acceptKeyCaption() {
    return QStringLiteral("Принять новый ключ");
}

// The order must match TransfersWindow::Column, from FileColumn to SpeedColumn; moving a title
// here without the enum would put it over another column's cells.
QStringList transferColumns() {
    return {QStringLiteral("Файл"), QStringLiteral("Кому / от кого"), QStringLiteral("Размер"),
            QStringLiteral("Состояние"), QStringLiteral("Скорость")};
}

// A received file has one sender, while a sent one lists its recipients whatever their state.
QString peersText(const TransferInfo& info) {
    if (info.direction == TransferInfo::Direction::Receiving)
        return QStringLiteral("от: ") + nickname(info.sender);
    QStringList names;
    for (const auto& recipient : info.recipients)
        names.append(nickname(recipient.entry));
    return QStringLiteral("кому: ") + names.join(QStringLiteral(", "));
}

// Recipients that cannot receive files are added after the phase, as in "В очереди; не может
// принять файлы: A, B", because the phase covers the transfer as a whole. A received file never
// gets this suffix.
QString phaseText(const TransferInfo& info) {
    if (info.direction == TransferInfo::Direction::Receiving)
        return receivingPhase(info);
    QString text = sendingPhase(info);
    if (const QString cannot = nicknames(info, RecipientState::CannotReceive); !cannot.isEmpty())
        text += QStringLiteral("; не может принять файлы: ") + cannot;
    return text;
}

// Units step by 1024, and one decimal is kept below 10: 1023 gives "1023 Б", 1536 gives "1,5 КБ",
// and 10240 gives "10 КБ". The choice is made before rounding, so 10199 bytes, about 9.96 КБ, read
// "10,0 КБ".
QString sizeText(quint64 bytes) {
    static const char* const units[] = {"КБ", "МБ", "ГБ", "ТБ"};
    if (bytes < 1024)
        return QStringLiteral("%1 Б").arg(bytes);
    double value = double(bytes) / 1024;
    int unit = 0;
    // The bound of 3 is the last index of units; a larger size stays in ТБ with a growing number
    // instead of reading past the array.
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    return QLocale(QLocale::Russian).toString(value, 'f', value < 10 ? 1 : 0) + QLatin1Char(' ') +
           QString::fromUtf8(units[unit]);
}

// A rate is shown only in the two moving phases, so one left over from before a pause or the end
// does not appear. Checking that it is positive also has to come before the unsigned cast, which
// has no sensible result for a negative rate.
QString speedText(const TransferInfo& info) {
    if ((info.phase != Phase::Uploading && info.phase != Phase::Downloading) ||
        info.bytesPerSecond <= 0)
        return {};
    QString text = sizeText(quint64(info.bytesPerSecond)) + QStringLiteral("/с");
    // The time is optional and is read only when present. At 1536 bytes per second with 75 seconds
    // left, the cell reads "1,5 КБ/с, осталось 1:15".
    if (info.timeLeft)
        text += QStringLiteral(", осталось ") + duration(*info.timeLeft);
    return text;
}

} // namespace parvane::ui::texts
