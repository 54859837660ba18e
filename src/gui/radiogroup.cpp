#include "gui/radiogroup.h"

#include "gui/tickbox.h"
#include "gui/togglebutton.h"
#include "gui/window.h"

namespace {

EG_RadioGroup* GroupOf(EG_Widget* widget)
{
    return static_cast<EG_RadioGroup*>(widget->payload_ptr);
}

// What the group does to a member, by the member's kind: a toggle button is
// selected, a tick box (a radio button here) ticked.
struct MemberOps {
    Uint32 type;
    EG_BOOL (*set_group)(EG_Widget* member, EG_Widget* group);
    EG_Widget* (*get_group)(EG_Widget* member);
    EG_BOOL (*set)(EG_Widget* member);
    EG_BOOL (*clear)(EG_Widget* member);
    const char* not_associated;
    const char* cannot_associate;
    const char* cannot_set;       // the first member added
    const char* cannot_select;    // a member selected
    const char* cannot_clear;
};

constexpr MemberOps Members[] = {
    {EG_TYPE_TOGGLEBUTTON, EG_ToggleButton_SetGroup, EG_ToggleButton_GetGroup,
     EG_ToggleButton_Select, EG_ToggleButton_Unselect,
     "%sEG_ToggleButton is not associated with an EG_RadioGroup.",
     "%sCould not associate EG_ToggleButton with EG_RadioGroup.\n",
     "%sEG_ToggleButton could not select.", "%sEG_ToggleButton could not be selected.",
     "%sEG_ToggleButton could not be unselected."},
    {EG_TYPE_TICKBOX, EG_TickBox_SetGroup, EG_TickBox_GetGroup, EG_TickBox_Tick,
     EG_TickBox_Untick, "%sEG_RadioButton is not associated with an EG_RadioGroup.",
     "%sCould not associate EG_RadioButton with EG_RadioGroup.\n",
     "%sEG_RadioButton could not set.", "%sEG_RadioButton could not set.",
     "%sEG_RadioButton could not unset."},
};

// The operations for a member's kind, or null for a kind that cannot be one.
const MemberOps* OpsOf(const EG_Widget* member)
{
    if (member)
        for (const MemberOps& ops : Members)
            if (ops.type == member->payload_type)
                return &ops;
    return nullptr;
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
            const MemberOps* ops = OpsOf(button);
            if (ops)
                ops->set_group(button, nullptr);
            else
                EG_Say(EG_LOG_ERROR, "%sWidget %s is of incorrect type.",
                       button ? button->name : "(null)");
        }
    }
    EG_SharedCallback_Destroy(widget);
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
    const MemberOps* ops = OpsOf(button);
    if (!ops) {
        EG_Say(EG_LOG_ERROR, "%sCan't attach child to EG_RadioGroup: It's not of correct type.");
        return EG_FALSE;
    }
    if (!ops->set_group(button, group_widget)) {
        EG_Say(EG_LOG_ERROR, ops->cannot_associate);
        return EG_FALSE;
    }
    group->buttons[group->count++] = button;

    if (group->first_selected == -1 && group->count == 1) {
        group->first_selected = 1;
        if (!ops->set(button))
            EG_Say(EG_LOG_WARN, ops->cannot_set);
    }
    return EG_TRUE;
}

EG_BOOL EG_RadioGroup_SelectButton(EG_Widget* button)
{
    if (!button) {
        EG_Say(EG_LOG_WARN, "%sEG_Widget pointer is NULL.");
        return EG_FALSE;
    }
    const MemberOps* ops = OpsOf(button);
    if (!ops) {
        EG_Say(EG_LOG_ERROR, "%sButton %s is not of valid type.", button->name);
        return EG_FALSE;
    }
    EG_Widget* group_widget = ops->get_group(button);
    if (!group_widget) {
        EG_Say(EG_LOG_ERROR, ops->not_associated);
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
        const MemberOps* other_ops = OpsOf(other);
        if (other_ops && !other_ops->clear(other))
            EG_Say(EG_LOG_ERROR, other_ops->cannot_clear);
        EG_Widget_Repaint(other);
    }
    if (!ops->set(button)) {
        EG_Say(EG_LOG_WARN, ops->cannot_select);
        return EG_TRUE;
    }
    if (window && !EG_Widget_SetFocus(button)) {
        EG_Window_ClearFocus(window);
        EG_Say(EG_LOG_WARN, "%sCould not move focus to pressed button.");
    }
    return EG_TRUE;
}
