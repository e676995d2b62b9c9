/*
 * Runs queued work once a window has painted for the first time. A watch object filters the
 * window's events, collects the callbacks and, on the first paint, posts one call that runs them
 * in order and then deletes the watch. Work must be added before that paint; afterwards a new
 * watch waits for the next one.
 */
#include "toolkit/FirstPaint.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <cstdio>
#include <ctime>
#include <vector>

namespace toolkit {

namespace {

// One watch per window, so the work runs in the order it was asked for.
class FirstPaintWatch final : public QObject {
public:
    // As the window's child the watch dies with it, so the reference stays valid and a call still
    // queued is dropped.
    explicit FirstPaintWatch(QWidget& window) : QObject(&window), m_window(window)
    {
        setObjectName(QStringLiteral("FirstPaintWatch"));
        window.installEventFilter(this);
    }

    static FirstPaintWatch& of(QWidget& window)
    {
        auto* watch = window.findChild<FirstPaintWatch*>(QStringLiteral("FirstPaintWatch"), Qt::FindDirectChildrenOnly);
        return watch ? *watch : *new FirstPaintWatch(window);
    }

    void add(std::function<void()> then) { m_then.push_back(std::move(then)); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &m_window && event->type() == QEvent::Paint) {
            // Left installed, the filter would queue the work again at each repaint.
            m_window.removeEventFilter(this);
            // Queued: the children paint and the window is flushed within this same event.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    for (const auto& then : m_then)
                        then();
                    deleteLater();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    QWidget& m_window;
    std::vector<std::function<void()>> m_then;
};

} // namespace

void afterFirstPaint(QWidget& window, std::function<void()> then) { FirstPaintWatch::of(window).add(std::move(then)); }

void quitAfterFirstPaint(QWidget& window)
{
    afterFirstPaint(window, [&window] {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        // Seconds and nanoseconds join into one count: 2 s and 5 ns print as 2000000005.
        std::printf("first-paint %lld %s\n", static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec,
                    qPrintable(window.windowTitle()));
        std::fflush(stdout);
        QCoreApplication::quit();
    });
}

} // namespace toolkit
