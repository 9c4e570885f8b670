// The panel window's background as the window system paints it.
#pragma once

class QWidget;

// On X11, has the X server fill the window's exposed parts black by itself
// (Qt's windows have no background of their own there), so that the window
// is black before Qt first paints it. Elsewhere does nothing. Makes the
// native window if it does not exist yet.
void setNativeBackgroundBlack(QWidget& window);
