#pragma once
// The event types of the toolkit's components, bound by name from the form's design.

#include <QPoint>
#include <Qt>
#include <functional>

class QObject;

namespace toolkit {

enum class CloseAction { None, Hide, Free, Minimize };

using TNotifyEvent = std::function<void(QObject* sender)>;
using TMouseEvent = std::function<void(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint pos)>;
using TKeyEvent = std::function<void(QObject* sender, quint16& key, Qt::KeyboardModifiers shift)>;
using TCloseEvent = std::function<void(QObject* sender, CloseAction& action)>;

} // namespace toolkit
