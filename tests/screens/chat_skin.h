// A small skin with everything the conversation screen binds, designed at 96 dots per
// inch for the default phone (240 x 320): the screen, its message row, the link style,
// the menu with its rows, the offer of the contacts application and the message dialog.
// The shipped skins hold the same nodes; tests and the benchmark use this one so that
// they do not depend on how those look.
#pragma once

namespace threadly::testing {

// The fixture's load_skin compiles this text and scales its design sizes by
// Properties::scale_for_dpi for the phone's density. The screen's column stacks a header of design
// height 28, the copy button of 16 and a bottom bar of 44 around the body, the only part with
// table_ratio. In design units the fixed parts take 28 + 16 + 44 = 88 of the 320 rows, and the
// body gets the remaining 232. The close button is bound to SOFT_RIGHT and the menu button to
// SOFT_LEFT. Menu rows come in three styles: plain, red and disabled.
inline constexpr char kChatSkin[] = R"(<skin>
  <node name="FormChat" id="chat">
    <node type="color"><color name="color" value="#EEF1F5"/></node>
    <node type="vtable" id="column">
      <node type="node" id="header" anchor_y="MIN_SIDE">
        <point name="design_size" x="0" y="28"/>
        <node type="color"><color name="color" value="#2E5E8A"/></node>
        <node type="button" id="btnClose" anchor_x="MIN_SIDE" bind_key="SOFT_RIGHT">
          <point name="design_size" x="36" y="0"/>
          <node type="color" id="#pressed"><color name="color" value="#E07A1F"/></node>
          <node type="text" text="&lt;"><color name="color" value="#FFFFFF"/><string name="halign" value="CENTER"/><font name="font" spec="12 1 0 0 Tahoma"/></node>
        </node>
        <node type="button" id="btnTitle">
          <point name="border_min" x="36" y="0"/>
          <point name="border_max" x="44" y="0"/>
          <node type="color" id="#pressed"><color name="color" value="#3B6EA8"/></node>
          <node type="text" id="title" anchor_y="MIN_SIDE">
            <point name="design_size" x="0" y="16"/>
            <point name="border_min" x="2" y="1"/>
            <font name="font" spec="10 1 0 0 Tahoma"/><color name="color" value="#FFFFFF"/><int name="ellipsis" value="1"/>
          </node>
          <node type="text" id="type" anchor_y="MAX_SIDE">
            <point name="design_size" x="0" y="11"/>
            <point name="border_min" x="2" y="0"/>
            <font name="font" spec="7 0 0 0 Tahoma"/><color name="color" value="#C9D8E8"/>
          </node>
        </node>
        <node type="button" id="btnMenu" text="Menu" anchor_x="MAX_SIDE" bind_key="SOFT_LEFT">
          <point name="design_size" x="44" y="0"/>
          <point name="border_min" x="0" y="4"/><point name="border_max" x="4" y="4"/>
          <node type="color" id="#normal"><color name="color" value="#3B6EA8"/></node>
          <node type="color" id="#pressed"><color name="color" value="#E07A1F"/></node>
          <node type="text" id="#text"><color name="color" value="#FFFFFF"/><string name="halign" value="CENTER"/><font name="font" spec="8 1 0 0 Tahoma"/></node>
        </node>
      </node>
      <node type="button" id="btnCopy" anchor_y="MIN_SIDE">
        <point name="design_size" x="0" y="16"/>
        <node type="color" id="#normal"><color name="color" value="#D6E2EF"/></node>
        <node type="color" id="#pressed"><color name="color" value="#E07A1F"/></node>
        <node type="text" id="#text"><point name="border_min" x="4" y="0"/><font name="font" spec="7 0 0 0 Tahoma"/><color name="color" value="#15202B"/><int name="ellipsis" value="1"/></node>
      </node>
      <node type="node" id="body">
        <int name="table_ratio" value="1"/>
        <node type="node" id="list_offset" anchor_y="MIN_SIDE"><point name="design_size" x="0" y="2"/></node>
        <node type="vlist" id="list">
          <point name="border_max" x="6" y="0"/>
          <point name="scroll_border_max" x="0" y="4"/>
        </node>
        <node type="node" id="scroll" anchor_x="MAX_SIDE">
          <point name="design_size" x="6" y="0"/>
          <node type="color"><color name="color" value="#D6DCE3"/></node>
          <node type="button" id="scroll_button"/>
          <node type="node" id="scroll_indicator" anchor_y="MIN_SIDE">
            <point name="design_size" x="0" y="10"/>
            <node type="color" id="thumb"><color name="color" value="#7D8893"/></node>
          </node>
        </node>
      </node>
      <node type="node" id="bottom" anchor_y="MAX_SIDE">
        <point name="design_size" x="0" y="44"/>
        <node type="color"><color name="color" value="#FFFFFF"/></node>
        <node type="color" anchor_y="MIN_SIDE"><point name="design_size" x="0" y="1"/><color name="color" value="#C9D1DA"/></node>
        <node type="edit" id="edit">
          <point name="border_min" x="4" y="4"/>
          <point name="border_max" x="52" y="4"/>
          <font name="font" spec="9 0 0 0 Tahoma"/>
          <color name="color" value="#15202B"/>
          <color name="background_color" value="#FFFFFF"/>
          <int name="wrap" value="1"/>
          <int name="capitalize" value="1"/>
        </node>
        <node type="button" id="btnSend" text="Send" anchor_x="MAX_SIDE" anchor_y="MIN_SIDE">
          <point name="design_size" x="46" y="26"/>
          <point name="border_min" x="0" y="4"/><point name="border_max" x="3" y="0"/>
          <node type="color" id="#normal"><color name="color" value="#2E8B57"/></node>
          <node type="color" id="#pressed"><color name="color" value="#E07A1F"/></node>
          <node type="text" id="#text"><color name="color" value="#FFFFFF"/><string name="halign" value="CENTER"/><font name="font" spec="8 1 0 0 Tahoma"/></node>
        </node>
        <node type="text" id="symbols" anchor_x="MAX_SIDE" anchor_y="MAX_SIDE">
          <point name="design_size" x="50" y="12"/>
          <point name="border_max" x="2" y="2"/>
          <font name="font" spec="7 0 0 0 Tahoma"/><color name="color" value="#7D8893"/><string name="halign" value="CENTER"/>
        </node>
      </node>
    </node>
  </node>

  <node name="SMSItem" id="sms" anchor_y="MIN_SIDE">
   <node type="vtable" id="rows">
    <node type="node" id="day_node" anchor_y="MIN_SIDE">
      <point name="design_size" x="0" y="18"/>
      <node type="text" id="day">
        <font name="font" spec="7 1 0 0 Tahoma"/><color name="color" value="#7D8893"/><string name="halign" value="CENTER"/>
      </node>
    </node>
    <node type="node" id="bubble" anchor_y="MIN_SIDE">
      <point name="border_min" x="6" y="2"/>
      <point name="border_max" x="6" y="0"/>
      <node type="color" id="#vlist_normal"><color name="color" value="#FFFFFF"/></node>
      <node type="color" id="#vlist_pressed"><color name="color" value="#FCE3CC"/></node>
      <node type="richtext" id="body" anchor_y="MIN_SIDE">
        <point name="border_min" x="6" y="4"/>
        <point name="border_max" x="6" y="4"/>
        <int name="wrap" value="1"/>
        <int name="grow" value="1"/>
        <string name="halign" value="LEFT"/>
        <string name="valign" value="TOP"/>
        <font name="font" spec="9 0 0 0 Tahoma"/>
        <color name="color" value="#15202B"/>
      </node>
    </node>
    <node type="node" id="meta" anchor_y="MIN_SIDE">
      <point name="design_size" x="0" y="13"/>
      <point name="border_min" x="8" y="0"/>
      <point name="border_max" x="8" y="2"/>
      <node type="multinode" id="icon" anchor_x="MIN_SIDE">
        <point name="design_size" x="8" y="0"/>
        <point name="border_min" x="0" y="3"/><point name="border_max" x="0" y="2"/>
        <node type="color"><color name="color" value="#2E5E8A"/></node>
        <node type="color"><color name="color" value="#2E8B57"/></node>
        <node type="color"><color name="color" value="#A9B7C6"/></node>
        <node type="color"><color name="color" value="#E07A1F"/></node>
      </node>
      <node type="text" id="time">
        <point name="border_min" x="12" y="0"/>
        <font name="font" spec="7 0 0 0 Tahoma"/><color name="color" value="#7D8893"/><string name="halign" value="LEFT"/>
      </node>
    </node>
   </node>
  </node>

  <node name="link">
    <color name="color" value="#1F5FBF"/>
    <font name="font" spec="9 0 0 1 Tahoma"/>
  </node>

  <node name="Menu" id="menu">
    <node type="node" id="panel" anchor_y="MAX_SIDE">
      <point name="design_size" x="0" y="200"/>
      <node type="color"><color name="color" value="#F2F4F7"/></node>
      <node type="button" id="cancel" anchor_y="MIN_SIDE">
        <point name="design_size" x="0" y="24"/>
        <node type="color" id="#normal"><color name="color" value="#3B6EA8"/></node>
        <node type="text" id="caption"><point name="border_min" x="8" y="0"/><font name="font" spec="9 1 0 0 Tahoma"/><color name="color" value="#FFFFFF"/></node>
      </node>
      <node type="vlist" id="vlist"><point name="border_min" x="0" y="24"/></node>
    </node>
  </node>
  <node name="MenuElement" id="row" anchor_y="MIN_SIDE">
    <point name="design_size" x="0" y="24"/>
    <node type="color" id="#vlist_pressed"><color name="color" value="#E07A1F"/></node>
    <node type="text" id="#text"><point name="border_min" x="10" y="0"/><font name="font" spec="9 0 0 0 Tahoma"/><color name="color" value="#15202B"/></node>
  </node>
  <node name="MenuElementRed" id="row_red" anchor_y="MIN_SIDE">
    <point name="design_size" x="0" y="24"/>
    <node type="color"><color name="color" value="#C0392B"/></node>
    <node type="text" id="#text"><point name="border_min" x="10" y="0"/><font name="font" spec="9 1 0 0 Tahoma"/><color name="color" value="#FFFFFF"/></node>
  </node>
  <node name="MenuElementDisabled" id="row_disabled" anchor_y="MIN_SIDE">
    <point name="design_size" x="0" y="24"/>
    <node type="text" id="#text"><point name="border_min" x="10" y="0"/><color name="color" value="#A9B7C6"/></node>
  </node>

  <node name="FormLink" id="offer">
    <node type="node" anchor_x="CENTER" anchor_y="CENTER">
      <point name="design_size" x="220" y="130"/>
      <node type="color"><color name="color" value="#FFFFFF"/></node>
      <node type="text" id="caption" anchor_y="MIN_SIDE"><point name="design_size" x="0" y="20"/><point name="border_min" x="8" y="4"/><font name="font" spec="10 1 0 0 Tahoma"/><color name="color" value="#15202B"/></node>
      <node type="text" id="text"><point name="border_min" x="8" y="26"/><point name="border_max" x="8" y="36"/><int name="wrap" value="1"/><font name="font" spec="8 0 0 0 Tahoma"/><color name="color" value="#15202B"/></node>
      <node type="button" id="btnInstall" anchor_x="MIN_SIDE" anchor_y="MAX_SIDE">
        <point name="design_size" x="68" y="26"/><point name="border_min" x="4" y="0"/><point name="border_max" x="0" y="4"/>
        <node type="color" id="#normal"><color name="color" value="#2E8B57"/></node>
        <node type="text" id="#text"><color name="color" value="#FFFFFF"/><string name="halign" value="CENTER"/><font name="font" spec="8 1 0 0 Tahoma"/></node>
      </node>
      <node type="button" id="btnAbout" anchor_x="CENTER" anchor_y="MAX_SIDE">
        <point name="design_size" x="68" y="26"/><point name="border_max" x="0" y="4"/>
        <node type="color" id="#normal"><color name="color" value="#3B6EA8"/></node>
        <node type="text" id="#text"><color name="color" value="#FFFFFF"/><string name="halign" value="CENTER"/><font name="font" spec="8 1 0 0 Tahoma"/></node>
      </node>
      <node type="button" id="btnCancel" text="Cancel" anchor_x="MAX_SIDE" anchor_y="MAX_SIDE">
        <point name="design_size" x="68" y="26"/><point name="border_max" x="4" y="4"/>
        <node type="color" id="#normal"><color name="color" value="#7D8893"/></node>
        <node type="text" id="#text"><color name="color" value="#FFFFFF"/><string name="halign" value="CENTER"/><font name="font" spec="8 1 0 0 Tahoma"/></node>
      </node>
    </node>
  </node>

  <node name="FormMessage" id="message">
    <node type="node" anchor_x="CENTER" anchor_y="CENTER">
      <point name="design_size" x="220" y="110"/>
      <node type="color"><color name="color" value="#FFFFFF"/></node>
      <node type="text" id="caption" anchor_y="MIN_SIDE"><point name="design_size" x="0" y="20"/><point name="border_min" x="8" y="4"/><font name="font" spec="10 1 0 0 Tahoma"/><color name="color" value="#15202B"/></node>
      <node type="text" id="text"><point name="border_min" x="8" y="26"/><point name="border_max" x="8" y="36"/><int name="wrap" value="1"/><font name="font" spec="8 0 0 0 Tahoma"/><color name="color" value="#15202B"/></node>
      <node type="button" id="btnOk" text="Ok" anchor_x="CENTER" anchor_y="MAX_SIDE">
        <point name="design_size" x="80" y="26"/><point name="border_max" x="0" y="4"/>
        <node type="color" id="#normal"><color name="color" value="#3B6EA8"/></node>
        <node type="text" id="#text"><color name="color" value="#FFFFFF"/><string name="halign" value="CENTER"/><font name="font" spec="8 1 0 0 Tahoma"/></node>
      </node>
    </node>
  </node>
</skin>)";

}  // namespace threadly::testing
