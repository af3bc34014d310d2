#include "game/screens/screens.h"

// pending: spine (the screenshot key and the frame loop's pending screenshot)
void TakeScreenshot()
{
}
