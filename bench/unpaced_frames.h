#pragma once

#include <QSurfaceFormat>
#include <QtGlobal>

namespace bench {

// Frames as fast as they can be drawn, not paced by the display or a render thread: the interval
// between frames is then the cost of one. Before the application object is made.
inline void drawUnpaced()
{
    if (qEnvironmentVariableIsEmpty("QSG_RENDER_LOOP"))
        qputenv("QSG_RENDER_LOOP", "basic");
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setSwapInterval(0);
    QSurfaceFormat::setDefaultFormat(format);
}

} // namespace bench
