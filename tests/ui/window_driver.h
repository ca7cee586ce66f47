#pragma once

// Drives the console's window as a user would: finds items by object name, clicks them, fills
// fields, waits, and saves PNGs once the window has come to rest. Shared by the screenshot
// drivers and the walkthrough test.

#include "ui/qml_window.h"
#include "ui/window_rest.h"

#include <QDir>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTextStream>
#include <QtQuickTest/quicktest.h>
#include <functional>

class WindowDriver {
public:
    WindowDriver(QQuickWindow *window, QString out, QString name)
        : m_window(window)
        , m_out(std::move(out))
        , m_name(std::move(name))
    {
    }

    bool ok() const { return m_ok; }
    QQuickWindow *window() const { return m_window; }

    // By object name among the window's objects and every visual item (screens made by the
    // stack and Repeater delegates have only a visual parent).
    QQuickItem *find(const QString &name) const
    {
        if (auto *item = m_window->findChild<QQuickItem *>(name))
            return item;
        return findIn(m_window->contentItem(), name);
    }

    static QQuickItem *findIn(QQuickItem *root, const QString &name)
    {
        for (QQuickItem *child : root->childItems()) {
            if (child->objectName() == name)
                return child;
            if (QQuickItem *found = findIn(child, name))
                return found;
        }
        return nullptr;
    }

    // A non-visual object by name: a screen's state object is a child of its screen item.
    QObject *findObject(const QString &name) const
    {
        if (auto *object = m_window->findChild<QObject *>(name))
            return object;
        return findObjectIn(m_window->contentItem(), name);
    }

    static QObject *findObjectIn(QQuickItem *root, const QString &name)
    {
        if (auto *object = root->findChild<QObject *>(name, Qt::FindDirectChildrenOnly))
            return object;
        for (QQuickItem *child : root->childItems()) {
            if (QObject *found = findObjectIn(child, name))
                return found;
        }
        return nullptr;
    }

    // Every visual item of that name under `root`, depth first.
    static QList<QQuickItem *> findAllIn(QQuickItem *root, const QString &name)
    {
        QList<QQuickItem *> found;
        for (QQuickItem *child : root->childItems()) {
            if (child->objectName() == name)
                found << child;
            found << findAllIn(child, name);
        }
        return found;
    }

    static void dump(QQuickItem *item, int depth)
    {
        if (depth > 12)
            return;
        QTextStream(stderr) << QString(depth * 2, QLatin1Char(' ')) << item->metaObject()->className() << ' '
                            << item->objectName() << Qt::endl;
        for (QQuickItem *child : item->childItems())
            dump(child, depth + 1);
    }

    QString currentScreen() const
    {
        auto *stack = find(QStringLiteral("screens"));
        auto *item = stack ? stack->property("currentItem").value<QObject *>() : nullptr;
        return item ? item->objectName() : QString();
    }

    bool waitFor(const std::function<bool()> &condition, int ms, const char *what)
    {
        if (QTest::qWaitFor(condition, ms))
            return true;
        fail(QStringLiteral("gave up waiting for ") + QLatin1String(what));
        return false;
    }

    void click(const QString &name)
    {
        QQuickItem *item = find(name);
        if (!item) {
            fail(QStringLiteral("no item ") + name + QStringLiteral(" among:"));
            dump(m_window->contentItem(), 1);
            return;
        }
        click(item);
    }

    // As a person clicks (qmlwindow::click): scrolled into view, once the window has settled.
    void click(QQuickItem *item)
    {
        if (const QString refused = qmlwindow::click(item); !refused.isEmpty())
            fail(refused);
    }

    void type(const QString &field, const QString &text)
    {
        if (QQuickItem *item = find(field))
            item->setProperty("text", text);
        else
            fail(QStringLiteral("no field ") + field);
    }

    void resize(int width, int height)
    {
        if (!windowrest::resize(*m_window, width, height))
            fail(QStringLiteral("gave up waiting for the window to resize and lay out"));
    }

    // Without an output folder nothing is written (the walkthrough runs as a test too).
    void shoot(const QString &name)
    {
        if (m_out.isEmpty())
            return;
        if (!windowrest::wait(*m_window))
            fail(QStringLiteral("shot ") + name + QStringLiteral(" before the window came to rest"));
        const QImage image = m_window->grabWindow();
        const QString path = QDir(m_out).filePath(name + QStringLiteral(".png"));
        if (image.isNull() || !image.save(path)) {
            fail(QStringLiteral("cannot write ") + path);
            return;
        }
        QTextStream(stdout) << path << Qt::endl;
    }

    void fail(const QString &why)
    {
        QTextStream(stderr) << m_name << ": " << why << Qt::endl;
        m_ok = false;
    }

private:
    QQuickWindow *m_window;
    QString m_out;
    QString m_name;
    bool m_ok = true;
};
