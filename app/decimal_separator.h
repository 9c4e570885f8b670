// The decimal separator of the user's regional settings: the panel reads ZOOM
// with it, and layout mode writes ZOOM with it.
#pragma once

// '.' when the settings give none that fits one byte.
char systemDecimalSeparator();
