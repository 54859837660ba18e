#include "gui/radiogroup.h"

#include "gui/tickbox.h"
#include "gui/togglebutton.h"
#include "gui/window.h"

namespace {

EG_RadioGroup* GroupOf(EG_Widget* widget)
{
    return static_cast<EG_RadioGroup*>(widget->payload_ptr);
}

// The members are the window's children too: the group draws nothing.
EG_BOOL PaintRadioGroup(EG_Widget* widget, SDL_Rect)
{
    EG_RadioGroup* group = widget ? GroupOf(widget) : nullptr;
    if (!group)
        return EG_TRUE;
    for (int i = 0; i < group->count; ++i)
        EG_Widget_Repaint(group->buttons[i]);
    return EG_TRUE;
}

// The group never holds the focus itself, so hiding or disabling it does
// not move the focus on: a member that has it gives it up here, to the
// next widget that can take it, or to none.
void PassFocusFromMembers(EG_RadioGroup* group)
{
    for (int i = 0; i < group->count; ++i) {
        EG_Widget* button = group->buttons[i];
        if (!button || !EG_Widget_HasFocus(button))
            continue;
        EG_Window_MoveFocus(button->window_ptr, 1);
        if (EG_Widget_HasFocus(button))
            EG_Window_ClearFocus(button->window_ptr);
    }
}

EG_BOOL RadioGroupVisible(EG_Widget* widget, EG_BOOL visible)
{
    const EG_BOOL result = EG_SharedCallback_Visible(widget, visible);
    EG_RadioGroup* group = widget ? GroupOf(widget) : nullptr;
    if (group) {
        for (int i = 0; i < group->count; ++i)
            EG_SharedCallback_Visible(group->buttons[i], visible);
        if (!visible)
            PassFocusFromMembers(group);
    }
    return result;
}

EG_BOOL RadioGroupEnabled(EG_Widget* widget, EG_BOOL enabled)
{
    const EG_BOOL result = EG_SharedCallback_Enabled(widget, enabled);
    EG_RadioGroup* group = widget ? GroupOf(widget) : nullptr;
    if (group) {
        for (int i = 0; i < group->count; ++i)
            EG_SharedCallback_Enabled(group->buttons[i], enabled);
        if (!enabled)
            PassFocusFromMembers(group);
    }
    return result;
}

// The flags alone: the members' own stopped callbacks are not called.
EG_BOOL RadioGroupStopped(EG_Widget* widget, EG_BOOL stopped)
{
    if (!EG_Widget_SetStoppedFlag(widget, stopped))
        return EG_FALSE;
    EG_RadioGroup* group = GroupOf(widget);
    if (group)
        for (int i = 0; i < group->count; ++i)
            EG_Widget_SetStoppedFlag(group->buttons[i], stopped);
    return EG_TRUE;
}

EG_BOOL RadioGroupAttached(EG_Widget* widget, Uint32 parent_type, void* parent,
                           EG_BOOL attached)
{
    if (!widget || !attached || parent_type != EG_TYPE_WINDOW)
        return EG_TRUE;
    if (!parent) {
        EG_Say(EG_LOG_WARN, "%sEG_Window pointer is NULL.");
        return EG_TRUE;
    }
    EG_RadioGroup* group = GroupOf(widget);
    if (group)
        for (int i = 0; i < group->count; ++i)
            EG_Window_AddWidget(static_cast<EG_Window*>(parent), group->buttons[i]);
    return EG_TRUE;
}

// The members are not freed: they are the window's children.
void DestroyRadioGroup(EG_Widget* widget)
{
    if (!widget) {
        EG_Say(EG_LOG_ERROR, "%sTried to Destroy Radio Group with widget_ptr=NULL");
        return;
    }
    if (widget->payload_type != EG_TYPE_RADIOGROUP) {
        EG_Say(EG_LOG_ERROR,
               "%sEG_RadioGroup Destroy callback called for a widget that is not an EG_RadioGroup.");
        return;
    }
    EG_RadioGroup* group = GroupOf(widget);
    if (group) {
        for (int i = 0; i < group->count; ++i) {
            EG_Widget* button = group->buttons[i];
            const Uint32 type = button ? button->payload_type : 0;
            if (type == EG_TYPE_TOGGLEBUTTON)
                EG_ToggleButton_SetGroup(button, nullptr);
            else if (type == EG_TYPE_TICKBOX)
                EG_TickBox_SetGroup(button, nullptr);
            else
                EG_Say(EG_LOG_ERROR, "%sWidget %s is of incorrect type.",
                       button ? button->name : "(null)");
        }
    }
    EG_SharedCallback_Destroy(widget);
}

// Selects a toggle button, ticks a tick box.
EG_BOOL SetMember(EG_Widget* button)
{
    return button->payload_type == EG_TYPE_TOGGLEBUTTON ? EG_ToggleButton_Select(button)
                                                        : EG_TickBox_Tick(button);
}

}  // namespace

EG_Widget* EG_RadioGroup_Create(const char* name_ptr)
{
    static const EG_WidgetKind Kind = {
        EG_TYPE_RADIOGROUP, "EG_RadioGroup", sizeof(EG_RadioGroup), PaintRadioGroup,
        EG_SharedCallback_Event, RadioGroupVisible, RadioGroupEnabled,
        EG_SharedCallback_RefuseGotFocus, EG_SharedCallback_LostFocus, RadioGroupStopped,
        RadioGroupAttached, DestroyRadioGroup, EG_FALSE,
    };
    // No area or colour of its own: both stay as every widget starts.
    EG_Widget* widget = EG_Widget_CreateKind(name_ptr, Kind, EG_MakeRect(0, 0, 0, 0),
                                             EG_MakeColor(127, 127, 127),
                                             EG_Where(__FILE__, __LINE__));
    if (!widget)
        return nullptr;
    EG_RadioGroup* group = GroupOf(widget);
    group->count = 0;
    group->first_selected = -1;
    return widget;
}

EG_BOOL EG_RadioGroup_AddButton(EG_Widget* group_widget, EG_Widget* button)
{
    if (!group_widget) {
        EG_Say(EG_LOG_WARN, "%sEG_Widget pointer is NULL.");
        return EG_FALSE;
    }
    EG_RadioGroup* group =
        EG_WIDGET_KIND_PAYLOAD(group_widget, EG_TYPE_RADIOGROUP, EG_RadioGroup);
    if (!group)
        return EG_FALSE;
    if (group->count >= EG_RADIOGROUP_MAX_BUTTONS) {
        EG_Say(EG_LOG_ERROR,
               "%sCan't add button to EG_RadioGroup: Would exceed max button count.");
        return EG_FALSE;
    }
    if (!button) {
        EG_Say(EG_LOG_WARN, "%sEG_Widget pointer is NULL.");
        return EG_FALSE;
    }
    const bool toggle = button->payload_type == EG_TYPE_TOGGLEBUTTON;
    if (toggle) {
        if (!EG_ToggleButton_SetGroup(button, group_widget)) {
            EG_Say(EG_LOG_ERROR, "%sCould not associate EG_ToggleButton with EG_RadioGroup.\n");
            return EG_FALSE;
        }
    } else if (button->payload_type == EG_TYPE_TICKBOX) {
        if (!EG_TickBox_SetGroup(button, group_widget)) {
            EG_Say(EG_LOG_ERROR, "%sCould not associate EG_RadioButton with EG_RadioGroup.\n");
            return EG_FALSE;
        }
    } else {
        EG_Say(EG_LOG_ERROR, "%sCan't attach child to EG_RadioGroup: It's not of correct type.");
        return EG_FALSE;
    }
    group->buttons[group->count++] = button;

    if (group->first_selected == -1 && group->count == 1) {
        group->first_selected = 1;
        if (!SetMember(button))
            EG_Say(EG_LOG_WARN, toggle ? "%sEG_ToggleButton could not select."
                                       : "%sEG_RadioButton could not set.");
    }
    return EG_TRUE;
}

EG_BOOL EG_RadioGroup_SelectButton(EG_Widget* button)
{
    if (!button) {
        EG_Say(EG_LOG_WARN, "%sEG_Widget pointer is NULL.");
        return EG_FALSE;
    }
    const bool toggle = button->payload_type == EG_TYPE_TOGGLEBUTTON;
    if (!toggle && button->payload_type != EG_TYPE_TICKBOX) {
        EG_Say(EG_LOG_ERROR, "%sButton %s is not of valid type.", button->name);
        return EG_FALSE;
    }
    EG_Widget* group_widget =
        toggle ? EG_ToggleButton_GetGroup(button) : EG_TickBox_GetGroup(button);
    if (!group_widget) {
        EG_Say(EG_LOG_ERROR, toggle ? "%sEG_ToggleButton is not associated with an EG_RadioGroup."
                                    : "%sEG_RadioButton is not associated with an EG_RadioGroup.");
        return EG_FALSE;
    }
    EG_RadioGroup* group =
        EG_WIDGET_KIND_PAYLOAD(group_widget, EG_TYPE_RADIOGROUP, EG_RadioGroup);
    if (!group)
        return EG_FALSE;
    bool listed = false;
    for (int i = 0; i < group->count && !listed; ++i)
        listed = group->buttons[i] && group->buttons[i]->id == button->id;
    if (!listed) {
        EG_Say(EG_LOG_ERROR, "%sButton not on EG_RadioGroup list.");
        return EG_FALSE;
    }

    EG_Window* window = button->window_ptr;
    if (window)
        EG_Window_ClearFocus(window);
    for (int i = 0; i < group->count; ++i) {
        EG_Widget* other = group->buttons[i];
        if (!other || other->id == button->id)
            continue;
        if (other->payload_type == EG_TYPE_TOGGLEBUTTON) {
            if (!EG_ToggleButton_Unselect(other))
                EG_Say(EG_LOG_ERROR, "%sEG_ToggleButton could not be unselected.");
        } else if (!EG_TickBox_Untick(other)) {
            EG_Say(EG_LOG_ERROR, "%sEG_RadioButton could not unset.");
        }
        EG_Widget_Repaint(other);
    }
    if (!SetMember(button)) {
        EG_Say(EG_LOG_WARN, toggle ? "%sEG_ToggleButton could not be selected."
                                   : "%sEG_RadioButton could not set.");
        return EG_TRUE;
    }
    if (window && !EG_Widget_SetFocus(button)) {
        EG_Window_ClearFocus(window);
        EG_Say(EG_LOG_WARN, "%sCould not move focus to pressed button.");
    }
    return EG_TRUE;
}
