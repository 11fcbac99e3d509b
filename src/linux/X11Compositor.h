#pragma once
// Whether a compositing manager runs: it owns the selection _NET_WM_CM_S<n> of the display's
// default screen. Without one, translucent window pixels show black, so the overlay masks
// itself to its surface. Asked on Qt's own X connection; false on any other platform.
bool x11CompositorActive();
