#pragma once

#include <QWidget>

class QTreeWidget;
class QTreeWidgetItem;

namespace common {
class IUserPrompts;
}

namespace app {

// The list of logic processors, with the wizard that names and phrases one.
// The page keeps only its list: it stores, loads and runs no processor.
class CPagelogicwizard : public QWidget {
    Q_OBJECT

public:
    explicit CPagelogicwizard(common::IUserPrompts& prompts, QWidget* parent = nullptr);

    QTreeWidget* List() const { return mList; }

    void New();
    void Modify();
    void Delete();
    void Export();
    void ExportAll();
    // "&Import" once a file is chosen.
    void ImportFile(const QString& path);

private:
    void RunWizard(const QString& title, const QTreeWidgetItem* processor);
    void AskImportFile();

    common::IUserPrompts& mPrompts;
    QTreeWidget* mList;
};

}  // namespace app
