pragma Singleton

import QtQuick

// How a page follows the keyboard: a control that takes the focus is scrolled into view.
QtObject {
    // Scrolls `flickable` just far enough that `item`, one of the things in its content, shows
    // whole with `margin` around it; along each way the content is larger than the view.
    function reveal(flickable: Flickable, item: Item, margin: real) {
        let inside = item
        while (inside && inside !== flickable.contentItem)
            inside = inside.parent
        if (!inside)
            return
        const place = flickable.contentItem.mapFromItem(item, 0, 0)
        if (flickable.contentWidth > flickable.width)
            flickable.contentX = along(flickable.contentX, flickable.width, flickable.contentWidth,
                                       place.x - margin, place.x + item.width + margin)
        if (flickable.contentHeight > flickable.height)
            flickable.contentY = along(flickable.contentY, flickable.height, flickable.contentHeight,
                                       place.y - margin, place.y + item.height + margin)
    }

    // Where a view at `position`, `size` long over content `length` long, shows `from` to `to`.
    function along(position: real, size: real, length: real, from: real, to: real): real {
        if (from < position)
            return Math.max(0, from)
        if (to > position + size)
            return Math.min(length - size, to - size)
        return position
    }
}
