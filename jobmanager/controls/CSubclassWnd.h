#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace brisquel::controls {

// Watches and may change the events of one window without deriving from its class. Several
// hooks may watch one window; the most recently installed sees each event first and passes
// it on by answering false from WindowProc (the window itself comes last). Unhooking one
// hook leaves the others working; a window that is destroyed leaves its hooks unhooked.
// GUI thread only.
class CSubclassWnd : public QObject {
    Q_OBJECT
public:
    CSubclassWnd() = default;
    ~CSubclassWnd() override;

    // Hooks the window (unhooking any earlier one first); with null, unhooks. True.
    bool HookWindow(QWidget* window);
    bool IsHooked() const { return !window_.isNull(); }
    QWidget* HookedWindow() const { return window_.data(); }

protected:
    // Sees each event of the hooked window; true consumes it, false passes it on.
    virtual bool WindowProc(QObject* window, QEvent* event);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> window_;
};

}  // namespace brisquel::controls
