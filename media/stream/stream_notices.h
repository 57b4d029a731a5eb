// StreamNotices: how a stream client reaches the person and its owner without knowing any window.
// The application implements it over its operator port; tests and the command line record.
#pragma once

#include <string>

namespace lp {

class StreamNotices {
public:
    virtual ~StreamNotices() = default;
    // A message box with an OK button; returns when the operator closed it (owner's thread only).
    virtual void ShowMessage(const std::string& text) = 0;
    // The stream of `pane` has ended. Called from the client's receive worker: it must only queue
    // the notice and return, because the owner may at that moment be waiting in CloseStream for
    // that very worker. The owner then repaints the pane; the client stays until it is stopped.
    virtual void PostStreamLost(int pane) = 0;
};

}  // namespace lp
