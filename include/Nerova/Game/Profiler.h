// The frame profiler's registry: named groups of named sections, each group
// with a time limit per frame. The audio library registers its groups and
// sections when it loads; nothing measures them, as its loop is the audio
// polling thread rather than frames.
#pragma once

#include <Nerova/Base/Array.h>
#include <Nerova/Base/String.h>
#include <Nerova/Threading/Mutex.h>

#include <memory>

namespace Nerova {

class Profiler {
public:
    class Section {
    public:
        explicit Section(const String& name) : m_name(name) { }
        const String& getName() const { return m_name; }

    private:
        String m_name;
        std::uint64_t m_elapsed = 0;
    };

    class Group {
    public:
        explicit Group(const String& name) : m_name(name) { }
        const String& getName() const { return m_name; }
        const Array<std::shared_ptr<Section>>& getSections() const { return m_sections; }
        /// Nanoseconds per frame; 0 until a base frame rate is set.
        float getLimit() const { return m_limit; }

    private:
        friend class Profiler;
        String m_name;
        Array<std::shared_ptr<Section>> m_sections;
        std::uint64_t m_timing[2] = {};
        float m_limit = 0.0f;
    };

    /// The names of a group and of its sections, kept in step with the groups.
    struct GroupNames {
        String groupName;
        Array<String> sectionNames;
    };

    /// The process-wide profiler, with the library's registrations.
    static Profiler& getInstance();

    /// Returns the index of the new group.
    int registerGroup(const TChar* name);
    /// Returns the index of the new section within its group; a group index
    /// outside the registered groups throws OutOfRangeException.
    int registerSection(int groupIndex, const TChar* name);
    /// The group's limit becomes the time of one frame, in nanoseconds.
    void setBaseFrameRate(int groupIndex, float framesPerSecond);

    const Array<std::shared_ptr<Group>>& getGroups() const { return m_groups; }
    const Array<GroupNames>& getGroupNames() const { return m_groupNames; }

    /// The indices of the library's own registrations.
    static int MainGroup;
    static int RenderingGroup;
    static int UpdateSection;
    static int PrepareRenderingSection;
    static int GuiLayoutSection;
    static int ExecuteCommandsSection;

private:
    Group& groupAt(int groupIndex);

    Array<std::shared_ptr<Group>> m_groups;
    Array<GroupNames> m_groupNames;
    Threading::Mutex m_lock;
    bool m_enabled = false;
};

} // namespace Nerova
