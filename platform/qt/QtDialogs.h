/*
 * Declares the Qt dialogs: each call opens a modal, always-on-top dialog, holds the dialog mark
 * and returns the focus on close.
 */
#pragma once
#include "platform/Dialogs.h"

namespace corvane {

class QtDialogs : public Dialogs {
public:
    int messageBox(const std::string& text, int style, const std::string& title) override;
    // Cancel gives an empty string; a place is used only when both twips are at least 1 (15 twips
    // a pixel: 1500,3000 opens near 100,200).
    std::string inputBox(const std::string& prompt, const std::string& title, const std::string& defaultText,
                         int leftTwips, int topTwips, bool masked) override;
    std::string fileOpen(const std::string& title, const std::string& filter, const std::string& initialDir) override;
    std::string fileSave(const std::string& title, const std::string& filter, const std::string& initialDir) override;
    std::optional<uint32_t> colour(uint32_t initial) override;
    std::optional<std::string> inputBoxOrCancel(const std::string& prompt, const std::string& title,
                                                const std::string& defaultText) override;
    std::optional<FontChoice> font(const FontChoice& initial) override;
};

} // namespace corvane
