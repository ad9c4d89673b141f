#pragma once
// Ending a control's widget safely from anywhere, its own event handlers included.

class QWidget;

namespace kv::gui {

// Hides the widget and deletes it once control is back in the event loop (or at the next
// FlushDeferredDeletes), so that a control released inside one of its own handlers never
// pulls the widget away under the running handler. Null does nothing.
void DisposeWidget(QWidget* widget);

// Deletes every widget disposed of so far and delivers the events posted meanwhile (programs
// that run no event loop: tests, fuzz targets, benchmarks).
void FlushDeferredDeletes();

}  // namespace kv::gui
