// The item table and a question's distractor table as models for the dialog's views: display
// text as on paper, and under Qt::UserRole the number each column sorts by.
#pragma once

#include "items/itemanalysis.h"

#include <QAbstractTableModel>

namespace items {

class ItemTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Question, Key, P, D, Band, Rpb, Flags, AlphaIfDeleted, FirstOption };
    explicit ItemTableModel(QObject *parent = nullptr) : QAbstractTableModel(parent) {}

    void setResult(const PaperResult &result);
    const PaperResult &result() const { return m_result; }
    // The question of a row of this model (not of a sorting proxy over it).
    const ItemResult *item(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    PaperResult m_result;
    QByteArray m_letters; // option columns: every letter any question offers
};

// Rows: the options of one question, then no mark; columns: option, key, upper, middle,
// lower, share of all, point-biserial.
class DistractorModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DistractorModel(const ItemResult &item, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 7; }
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<OptionRow> m_rows;
};

} // namespace items
