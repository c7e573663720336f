/*
 * Keeps a registry of named groups and their sections, addressed by the indexes that registration
 * returns. One shared instance holds two parallel lists, the groups and their names, which must
 * grow together because one index serves both. The library's own entries are registered by the
 * static initializers at the end.
 */
#include <Nerova/Game/Profiler.h>

#include <Nerova/Base/Exception.h>

namespace Nerova {

Profiler& Profiler::getInstance()
{
    // Built on the first call, so static initializers can register entries whatever order the
    // source files are initialized in.
    static Profiler instance;
    return instance;
}

int Profiler::registerGroup(const TChar* name)
{
    String groupName(name);
    m_groups.add(std::make_shared<Group>(groupName));
    m_groupNames.add(GroupNames{groupName, Array<String>()});
    return m_groups.getCount() - 1;
}

Profiler::Group& Profiler::groupAt(int groupIndex)
{
    if (groupIndex < 0 || groupIndex >= m_groups.getCount()) {
        NR_THROW(OutOfRangeException);
    }
    return *m_groups[groupIndex];
}

int Profiler::registerSection(int groupIndex, const TChar* name)
{
    // The range check in here also covers the direct use of groupIndex on the name list below.
    Group& group = groupAt(groupIndex);
    String sectionName(name);
    group.m_sections.add(std::make_shared<Section>(sectionName));
    m_groupNames[groupIndex].sectionNames.add(sectionName);
    // Section indexes count within their group, so the first section of every group gets 0.
    return group.m_sections.getCount() - 1;
}

void Profiler::setBaseFrameRate(int groupIndex, float framesPerSecond)
{
    Group& group = groupAt(groupIndex);
    // The time of one frame in nanoseconds: 60 frames per second gives about 16,666,667.
    group.m_limit = (1.0f / framesPerSecond) * 1000.0f * 1000.0f * 1000.0f;
}

// The library's groups and sections, registered when it loads. ("GUI layput"
// is the registered name as the engine has always spelled it.)
int Profiler::MainGroup = Profiler::getInstance().registerGroup(NR_T("Main"));
int Profiler::RenderingGroup = Profiler::getInstance().registerGroup(NR_T("Rendering"));
// The groups must be defined above their sections: initializers in one file run from top to
// bottom, and a group index read too early would still be 0.
int Profiler::UpdateSection = Profiler::getInstance().registerSection(Profiler::MainGroup, NR_T("Update"));
int Profiler::PrepareRenderingSection =
    Profiler::getInstance().registerSection(Profiler::MainGroup, NR_T("Prepare rendering"));
int Profiler::GuiLayoutSection =
    Profiler::getInstance().registerSection(Profiler::MainGroup, NR_T("GUI layput"));
int Profiler::ExecuteCommandsSection =
    Profiler::getInstance().registerSection(Profiler::RenderingGroup, NR_T("Execute commands"));

} // namespace Nerova
