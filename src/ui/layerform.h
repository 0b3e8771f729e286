#pragma once
// ﾚｲﾔ設定: the layer list as eight tiles with a picture of each layer and its visibility
// tick, a scroll bar for documents with more layers, and the current layer's name and
// colour. The model holds the working copy; this form only shows it and passes clicks on.
#include <QDialog>
#include <QHash>
#include <QImage>

#include "dialogs/layerdlg.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QScrollBar;
class CLayerSettingsForm;

// One row: the picture of the layer it shows, drawn pressed for the current layer.
class CLayerRowButton : public QWidget {
    Q_OBJECT
public:
    CLayerRowButton(CLayerSettingsForm* form, int row);
    int m_nLayer = -1;
    QSize sizeHint() const override;

signals:
    void clicked(int row);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    CLayerSettingsForm* m_form;
    int m_row;
};

class CLayerSettingsForm : public QDialog {
    Q_OBJECT
public:
    CLayerSettingsForm(CLayerSettingsModel& model, QWidget* parent = nullptr);
    CLayerSettingsModel& model() { return m_model; }
    // The picture of a layer, made once on first use.
    const QImage& thumbnail(int layer, QSize size);
    CLayerRowButton* row(int n) const { return m_rows[n]; }
    QCheckBox* check(int n) const { return m_checks[n]; }
    QScrollBar* scrollBar() const { return m_scroll; }
    QLineEdit* nameEdit() const { return m_name; }
    QComboBox* colorCombo() const { return m_color; }
    void refresh();
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void nameLeft();

    CLayerSettingsModel& m_model;
    CLayerRowButton* m_rows[CLayerSettingsModel::kPage] = {};
    QCheckBox* m_checks[CLayerSettingsModel::kPage] = {};
    QScrollBar* m_scroll;
    QLineEdit* m_name;
    QComboBox* m_color;
    QPushButton* m_cancel;
    QHash<int, QImage> m_thumbs;
    bool m_refreshing = false;
};

int RunLayerSettingsForm(CLayerSettingsModel& model, QWidget* parent);
