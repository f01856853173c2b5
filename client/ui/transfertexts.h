#pragma once
// The texts of files through the relay, exactly as their users see them: the commands, the
// notice of a file offered, the transfers window, the banner of a changed relay key and why the
// file commands are off.

#include "client/transfers/channelstatus.h"
#include "client/transfers/transferinfo.h"

#include <QString>
#include <chrono>

namespace parvane::ui::texts {

QString sendFileCaption(); // "Отправить файл…"
QString transfersCaption(); // "Передачи файлов": the main menu's item and the window's title
QString saveCaption();         // "Сохранить"
QString declineCaption();      // "Отклонить"
QString openCaption();         // "Открыть"
QString showInFolderCaption(); // "Показать в папке"
QString cancelTransferCaption();
QString chooseFilesTitle();
QString chooseFolderTitle();

// "Файл от " and the senders' nicknames.
QString offerTitle(const QStringList& senders);
QString offeredFilesName(); // the list of files offered, for a screen reader
// One file offered: its name (below its folder) and size.
QString offerLine(const transfers::TransferInfo& offer);

// Why the file commands are off; empty when files can go.
QString filesUnavailable(const transfers::ChannelStatus& status);
// The red banner while the relay's key is refused, naming both keys; empty otherwise.
QString relayKeyBanner(const transfers::ChannelStatus& status);
QString relayKeyQuestion(const transfers::ChannelStatus& status);
QString acceptKeyCaption();

// The transfers window's columns and cells.
QStringList transferColumns();
QString peersText(const transfers::TransferInfo& info); // "кому: …" or "от: …"
QString phaseText(const transfers::TransferInfo& info);
QString sizeText(quint64 bytes);
// The rate and the time left while bytes go; empty otherwise.
QString speedText(const transfers::TransferInfo& info);

} // namespace parvane::ui::texts
