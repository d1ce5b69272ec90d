#pragma once

#include <QString>

class DemoMagazin;

// Opens the program's goods windows on the demo "Magazin" and shows the goods list, active.
// What went wrong, or an empty text.
QString ShowGoodsList(DemoMagazin &magazin);
