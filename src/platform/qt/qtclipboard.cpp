/*
 * Each call fetches Qt's application clipboard anew and works under one format name read as
 * Latin-1; no clipboard state is kept here between calls.
 */
#include "platform/qt/qtclipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

BOOL CQtClipboard::SetData(const char* format, const std::vector<unsigned char>& bytes) {
    QClipboard* cb = QGuiApplication::clipboard();
    if (!cb) return FALSE;
    // The new object holds this one format and replaces all the clipboard had, so a second call
    // with another format removes the first.
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(format),
                  QByteArray(reinterpret_cast<const char*>(bytes.data()),
                             static_cast<qsizetype>(bytes.size())));
    cb->setMimeData(data);  // the clipboard owns the data from here
    return TRUE;
}

BOOL CQtClipboard::GetData(const char* format, std::vector<unsigned char>* bytes) const {
    QClipboard* cb = QGuiApplication::clipboard();
    const QMimeData* data = cb ? cb->mimeData() : nullptr;
    const QString name = QString::fromLatin1(format);
    // On failure bytes stays as it was; an empty but present format gives TRUE and an empty
    // vector.
    if (!data || !data->hasFormat(name)) return FALSE;
    const QByteArray a = data->data(name);
    bytes->assign(a.begin(), a.end());
    return TRUE;
}

BOOL CQtClipboard::HasFormat(const char* format) const {
    QClipboard* cb = QGuiApplication::clipboard();
    const QMimeData* data = cb ? cb->mimeData() : nullptr;
    return data && data->hasFormat(QString::fromLatin1(format));
}
