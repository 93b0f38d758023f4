#pragma once
// The top band of F_MAIN as the user meets it: the password box shows "*" for what is typed,
// the read-only mark (PIC_READONLY) after a failed save with the reason in its tooltip, and the
// password hint (PIC_PASSWORD), drawn each time it shows from the hint rule (app/PasswordHint;
// drawn again once the password worker has learned whether a stored word is the default one),
// and the keyboard output's waiting mark (AFF_KB_WAITING, pipeline/KeyboardQueue).
#include <QObject>

#include <memory>

namespace corvane {

class ControlSet;
class FMain;
class MainControls;

class TopBand : public QObject {
    Q_OBJECT
public:
    explicit TopBand(MainControls& controls, QObject* parent = nullptr);
    ~TopBand() override;

    // Design places (twips) of the marks of the band.
    static void applyDesignPlaces(ControlSet& controls);
    // The password hint's place (twips): right of the marks of the band (the read-only mark and
    // the keyboard output's waiting mark, which end at 2910), not over them.
    static constexpr int kHintLeft = 2940, kHintTop = 0, kHintWidth = 5100, kHintHeight = 705;

    void attach(FMain& window);

private:
    void drawHint();

    MainControls& m_controls;
    FMain* m_window = nullptr;
    // False once the band has gone: what the password worker learned for the hint is dropped.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace corvane
