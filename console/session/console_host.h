// What a console front (the main window, or the headless mode) gives the session: the boxes
// that clsMessHandler writes to, with the instance counter that the close guard reads and the
// alert box's closing.
#pragma once

#include "console/rules/mess_handler.h"

namespace qor::console {

class ConsoleHost : public MessHandlerHost {
 public:
  // The instance counter `txtRefCount`: the clsMessHandler instances alive now.
  virtual int InstanceCount() const = 0;
  // Closes the alert box if it is open: its text is appended to "AlertBoxLog.txt" and the
  // next alert starts a new, empty box.
  virtual void CloseAlerts() = 0;
};

}  // namespace qor::console
