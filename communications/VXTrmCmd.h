// The commands an emulator carries out on its screen buffer (TVxEmuCommand), their parameters and
// the lists that an OnProcessChar handler or the application fills with them.
//
// A parameter is found by its exact name (case counts), else by its position, else its default
// applies; a value that does not convert gives the default as well.
//
// The lists and the parameters are collections: a bad index raises EListError "List index out of
// bounds (n)", and Assign copies a whole list, the parameters of each command with it.
#pragma once

#include "communications/VxDefine.h"
#include "platform/rtl/EnumRange.h"
#include "platform/ui/Classes.h"
#include "platform/ui/Collection.h"
#include "platform/ui/Graphics.h"

#include <string>

enum TVxEmuCommand {
    ecNone,
    ecBell,
    ecBackspace,
    ecTabHorz,
    ecLF,
    ecCR,
    ecBackTabHorz,
    ecCursorDown,
    ecCursorLeft,
    ecCursorRight,
    ecCursorUp,
    ecCursorPos,
    ecDeleteChars,
    ecDeleteLines,
    ecInsertChars,
    ecInsertLines,
    ecEraseAll,
    ecEraseChars,
    ecEraseFromBOW,
    ecEraseFromBOL,
    ecEraseLine,
    ecEraseScreen,
    ecEraseToEOL,
    ecEraseToEOW,
    ecSetHorzTabStop,
    ecClearHorzTabStop,
    ecClearVertTabStop,
    ecClearAllHorzTabStops,
    ecSetVertTabStop,
    ecClearAllVertTabStops,
    ecSetScrollRegion,
    ecTabVert,
    ecBackTabVert,
    ecBackColor,
    ecForeColor,
    ecAbsAddress,
    ecNoAbsAddress,
    ecAutoWrap,
    ecNoAutoWrap,
    ecAutoWrapDelay,
    ecNoAutoWrapDelay,
    ecInsertMode,
    ecNoInsertMode,
    ecNewLineMode,
    ecNoNewLineMode,
    ecScrollRegion,
    ecNoScrollRegion,
    ecSetCharAttr,
    ecAddBold,
    ecBoldOnly,
    ecRemoveBold,
    ecInvertBold,
    ecAddUnderline,
    ecUnderlineOnly,
    ecRemoveUnderline,
    ecInvertUnderline,
    ecAddStrikethrough,
    ecStrikethroughOnly,
    ecRemoveStrikethrough,
    ecInvertStrikethrough,
    ecAddBlink,
    ecBlinkOnly,
    ecRemoveBlink,
    ecInvertBlink,
    ecAddReverse,
    ecReverseOnly,
    ecRemoveReverse,
    ecInvertReverse,
    ecAddInvisible,
    ecInvisibleOnly,
    ecRemoveInvisible,
    ecInvertInvisible,
    ecAddSelected,
    ecRemoveSelected,
    ecSelectedOnly,
    ecInvertSelected,
    ecRemoveAllAttr,
    ecRemoveAllAttrIgnoreSelect,
    ecClearAndHome,
    ecHome,
    ecCursorEOL,
    ecCursorBOL,
    ecCursorTop,
    ecCursorBottom,
    ecWriteString,
    ecColor,
    ecSaveCursorPos,
    ecRestoreCursorPos,
    ecDeviceAttributesReport,
    ecNEL,
    ecReset,
    ecAnswerback,
    ecDECALN,
    ecDeviceStatusReport,
#if VX_CURSOR_SHAPE_COMMANDS
    ecCursorOff,
    ecCursorUnderline,
    ecCursorBlock
#endif
};
#if VX_CURSOR_SHAPE_COMMANDS
VX_ENUM_RANGE(TVxEmuCommand, ecNone, ecCursorBlock)
#else
VX_ENUM_RANGE(TVxEmuCommand, ecNone, ecDeviceStatusReport)
#endif

class TVxEmuCommandParamsItem : public TCollectionItem {
public:
    explicit TVxEmuCommandParamsItem(TCollection* Collection = nullptr) : TCollectionItem(Collection) {}
    void Assign(const TPersistent* Source) override;

    std::string Name;
    std::string Value;
};

class TVxEmuCommandParams : public TCollection {
public:
    explicit TVxEmuCommandParams(TPersistent* Owner = nullptr)
        : TCollection(ItemClassOf<TVxEmuCommandParamsItem>(), Owner) {}
    TVxEmuCommandParamsItem* Items(int Index) const {
        return static_cast<TVxEmuCommandParamsItem*>(TCollection::Items(Index));
    }
    TVxEmuCommandParamsItem* Add() { return static_cast<TVxEmuCommandParamsItem*>(TCollection::Add()); }

    // The index of the first item named exactly Name; -1 when none or Name is empty.
    int FindName(const std::string& Name) const;
    // "t", "true", "1", "on", "yes" and "f", "false", "0", "off", "no" in any case.
    bool GetBooleanValue(const std::string& Name, int Index, bool Default) const;
    // Decimal integers only: "$10" and "0x10" give the default.
    int GetIntegerValue(const std::string& Name, int Index, int Default) const;
    std::string GetStringValue(const std::string& Name, int Index, const std::string& Default) const;
    // As integers.
    TColor GetTColorValue(const std::string& Name, int Index, TColor Default) const;

private:
    const TVxEmuCommandParamsItem* Find(const std::string& Name, int Index) const;
};

class TVxEmuCommandListItem : public TCollectionItem {
public:
    explicit TVxEmuCommandListItem(TCollection* Collection = nullptr)
        : TCollectionItem(Collection), FParams(this) {}
    void Assign(const TPersistent* Source) override;

    TVxEmuCommand Command = ecNone;
    TVxEmuCommandParams* Params() { return &FParams; }
    const TVxEmuCommandParams* Params() const { return &FParams; }
    void SetParams(const TVxEmuCommandParams* Value) { FParams.Assign(Value); }

    void AddBooleanArg(bool Value);
    void AddIntegerArg(int Value);
    void AddStringArg(const std::string& Value);
    void AddTColorArg(TColor Value);
    void AddNamedBooleanArg(const std::string& Name, bool Value);
    void AddNamedIntegerArg(const std::string& Name, int Value);
    void AddNamedStringArg(const std::string& Name, const std::string& Value);
    void AddNamedTColorArg(const std::string& Name, TColor Value);

private:
    TVxEmuCommandParams FParams;
};

class TVxEmuCommandList : public TCollection {
public:
    explicit TVxEmuCommandList(TPersistent* Owner = nullptr)
        : TCollection(ItemClassOf<TVxEmuCommandListItem>(), Owner) {}
    TVxEmuCommandListItem* Items(int Index) const {
        return static_cast<TVxEmuCommandListItem*>(TCollection::Items(Index));
    }
    // Appends an item for the command and returns it, for its parameters.
    TVxEmuCommandListItem* AddCommand(TVxEmuCommand Command);
};
