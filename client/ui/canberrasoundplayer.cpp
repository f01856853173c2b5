#include "client/ui/canberrasoundplayer.h"

#include "client/core/desktopentry.h"
#include "client/ui/mainwindowtexts.h"

#include <QApplication>
#include <QDeadlineTimer>

#include <canberra.h>

namespace parvane::ui {

namespace {

const char* eventId(Sound sound) {
    switch (sound) {
    case Sound::MessageArrived:
        return "message-new-instant";
    case Sound::Bell:
        return "bell";
    }
    return "bell";
}

} // namespace

CanberraSoundPlayer::CanberraSoundPlayer(std::function<void()> fallback, QObject* parent)
    : QObject(parent)
    , m_fallback(std::move(fallback)) {
    m_thread.setObjectName(QStringLiteral("sound"));
    m_onThread.moveToThread(&m_thread);
    m_thread.start();
}

CanberraSoundPlayer::~CanberraSoundPlayer() {
    m_thread.quit();
    m_thread.wait();
    if (!m_context)
        return;
    // libcanberra's drivers play on threads of their own and unload their module when the
    // context goes, while a thread that has just finished may still be on its way out of it.
    // So the sounds under way are cancelled and waited for, and then a moment more.
    if (m_everPlayed) {
        ca_context_cancel(m_context, PlayId);
        QDeadlineTimer patience(std::chrono::seconds(1));
        while (m_playing.load() > 0 && !patience.hasExpired())
            QThread::msleep(5);
        QThread::msleep(50);
    }
    ca_context_destroy(m_context);
}

std::function<void()> CanberraSoundPlayer::defaultFallback() {
    return [] { QApplication::beep(); };
}

void CanberraSoundPlayer::play(Sound sound) {
    QMetaObject::invokeMethod(&m_onThread, [this, sound] {
        const bool played = playNow(sound);
        QMetaObject::invokeMethod(this, [this, sound, played] {
            if (!played && m_fallback)
                m_fallback();
            Q_EMIT attempted(sound, played);
        });
    });
}

bool CanberraSoundPlayer::playNow(Sound sound) {
    if (!m_context) {
        if (ca_context_create(&m_context) != CA_SUCCESS) {
            m_context = nullptr;
            return false;
        }
        const QByteArray name = texts::programTitle().toUtf8();
        ca_context_change_props(m_context, CA_PROP_APPLICATION_NAME, name.constData(),
                                CA_PROP_APPLICATION_ID, DesktopFileName,
                                CA_PROP_APPLICATION_ICON_NAME, IconName, nullptr);
    }
    ca_proplist* properties = nullptr;
    if (ca_proplist_create(&properties) != CA_SUCCESS)
        return false;
    ca_proplist_sets(properties, CA_PROP_EVENT_ID, eventId(sound));
    // The bell repeats three times a beep: the sound server may keep it cached.
    ca_proplist_sets(properties, CA_PROP_CANBERRA_CACHE_CONTROL,
                     sound == Sound::Bell ? "permanent" : "volatile");
    m_everPlayed = true;
    ++m_playing;
    const auto finished = [](ca_context*, uint32_t, int, void* player) {
        --static_cast<CanberraSoundPlayer*>(player)->m_playing;
    };
    const bool started =
        ca_context_play_full(m_context, PlayId, properties, finished, this) == CA_SUCCESS;
    if (!started)
        --m_playing;
    ca_proplist_destroy(properties);
    return started;
}

} // namespace parvane::ui
