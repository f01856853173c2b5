#pragma once
// What the desktop shows and plays when something arrives: a message gives a notice and the
// message sound; a beep gives a notice (its three alerts are the beeper's, one Sound::Bell
// each); once everything is read the notice goes away.

#include "notifier.h"

#include <QByteArrayList>

namespace parvane::ui {

class SoundPlayer;

// Lines as delivered: line 1 the sender's entry, line 2 the recipient's, then the text.
Notice messageNotice(const QByteArrayList& lines);
Notice beepNotice(const QByteArrayList& lines);

// The most of a message that a notice shows.
inline constexpr int NoticeLines = 3;
inline constexpr int NoticeCharacters = 300;

class ArrivalAlerts {
public:
    ArrivalAlerts(Notifier& notifier, SoundPlayer& sound);

    void messageArrived(const QByteArrayList& lines);
    void beepArrived(const QByteArrayList& lines);
    void allRead();

private:
    Notifier& m_notifier;
    SoundPlayer& m_sound;
};

} // namespace parvane::ui
