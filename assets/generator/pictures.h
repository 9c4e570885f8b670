// The texture pictures of the instruments, drawn by the picture generator
// (main.cpp) and saved as the JPEG files the scenes' materials name.
#pragma once

#include <QImage>

// Clock, airspeed indicator, vertical speed indicator.
QImage drawClockDial();     // clock_dial.jpg
QImage drawAirspeedDial();  // ias_dial.jpg
QImage drawVsiDial();       // vsi_dial.jpg

// Altimeter.
QImage drawAltimeterDial();          // alt_dial.jpg
QImage drawAltimeterDigits();        // alt_numeros.jpg
QImage drawAltimeterTwenties();      // alt_veintenas.jpg
QImage drawAltimeterTenThousands();  // alt_decenasmil.jpg

// EHSI and RMI.
QImage drawEhsiRose();       // ehsi_rose.jpg
QImage drawRmiGraduation();  // rmi_fondo.jpg
QImage drawRmiNumbers();     // rmi_numeros.jpg

// EADI.
QImage drawEadiAttitude();  // eadi.jpg
