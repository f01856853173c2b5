#include "client/ui/canberrasoundplayer.h"

#include "client/core/desktopentry.h"
#include "client/ui/mainwindowtexts.h"

#include <QApplication>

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
    if (m_context)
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
    // The bell repeats three times a beep: the sound server may keep it cached.
    const char* cache = sound == Sound::Bell ? "permanent" : "volatile";
    return ca_context_play(m_context, 0, CA_PROP_EVENT_ID, eventId(sound),
                           CA_PROP_CANBERRA_CACHE_CONTROL, cache, nullptr) == CA_SUCCESS;
}

} // namespace parvane::ui
